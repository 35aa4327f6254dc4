#include "engine/jet_text.h"

#include <gtest/gtest.h>

namespace zelmora::engine {
namespace {

Bytes View(const std::string& s) {
  return Bytes(reinterpret_cast<const uint8_t*>(s.data()), s.size());
}

TEST(JetTextTest, Ucs2RoundTripsAndCompressesOnlyWhenShorterAndSafe) {
  struct Case {
    std::string text;
    bool compressed;
  } cases[] = {
      {"", false},
      {"version 2.5b", true},
      {"سلام", false},         // all wide: compression would grow it
      {"abc سلام def", true},  // switches between the two modes
      {"x\xc4\x80y", false},   // U+0100: low byte 0 reads as a switch
      {"\xd8\x80", false},     // U+0600, the same
      {"naïve café", true},    // Latin-1 letters stay one byte
  };
  for (const Case& c : cases) {
    const std::string stored = EncodeUcs2Text(c.text, true);
    const bool compressed =
        stored.size() >= 2 && stored[0] == '\xff' && stored[1] == '\xfe';
    EXPECT_EQ(compressed, c.compressed) << c.text;
    EXPECT_EQ(DecodeUcs2Text(View(stored)), c.text) << c.text;
    EXPECT_EQ(DecodeUcs2Text(View(EncodeUcs2Text(c.text, false))), c.text);
  }
}

TEST(JetTextTest, DecodesHandMadeCompressedText) {
  // "ab", switch, U+0633 U+0644, switch, "c"
  const std::string stored(
      "\xff\xfe"
      "ab\x00\x33\x06\x44\x06\x00"
      "c",
      11);
  EXPECT_EQ(DecodeUcs2Text(View(stored)), "abسلc");
  // A lone trailing byte in two-byte mode is dropped, not read past.
  EXPECT_EQ(DecodeUcs2Text(View(std::string("\xff\xfe"
                                            "a\x00\x41",
                                            5))),
            "a");
  EXPECT_EQ(DecodeUcs2Text(View(std::string("A\x00"
                                            "B",
                                            3))),
            "A");
}

TEST(JetTextTest, CodePagesOfJet3) {
  EXPECT_EQ(DecodeCodePageText("\xd3\xe1\xc7\xe3", 1256), "سلام");
  EXPECT_EQ(DecodeCodePageText("\x80 caf\xe9", 1252), "€ café");
  EXPECT_EQ(DecodeCodePageText("\xcf\xf0\xe8\xe2\xe5\xf2", 1251), "Привет");
  EXPECT_EQ(DecodeCodePageText("\xe0\xe1", 1255), "אב");
  // Bytes without a letter of their own read as Windows reads them: C1
  // controls, or private-use characters where Windows has them.
  EXPECT_EQ(DecodeCodePageText("\x81\x8d", 1252), "\xc2\x81\xc2\x8d");
  EXPECT_EQ(DecodeCodePageText("\xaa", 1253), "\xef\xa3\xb9");  // U+F8F9
  // A code page the engine has no table of: 1256.
  EXPECT_EQ(DecodeCodePageText("\xd3", 0), "س");
  EXPECT_EQ(DecodeCodePageText("\xd3", 932), "س");
  EXPECT_TRUE(IsSingleByteCodePage(874));
  EXPECT_FALSE(IsSingleByteCodePage(932));
}

TEST(JetTextTest, DatabaseCodePageFallsBackTo1256WhenNobodyKnowsIt) {
  EXPECT_EQ(CodePageText(1252, nullptr).code_page(), 1252);
  EXPECT_EQ(CodePageText(932, nullptr).code_page(), 1256);
  EXPECT_EQ(CodePageText(0, nullptr).Decode("\xd3"), "س");
}

}  // namespace
}  // namespace zelmora::engine
