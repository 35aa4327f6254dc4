#include "common/text.h"

#include <gtest/gtest.h>

#include "common/command_line.h"

namespace zelmora {
namespace {

TEST(Text, Cp1256RoundTripsArabic) {
  const std::string arabic = "احد الملفات";
  bool exact = false;
  const std::string bytes = Utf8ToCp1256(arabic, &exact);
  EXPECT_TRUE(exact);
  EXPECT_EQ(bytes.size(), 11u);
  EXPECT_EQ(static_cast<unsigned char>(bytes[0]), 0xC7);  // alef
  EXPECT_EQ(Cp1256ToUtf8(bytes), arabic);
}

TEST(Text, Cp1256MarksCharactersItLacks) {
  bool exact = true;
  EXPECT_EQ(Utf8ToCp1256("a\xE4\xB8\xAD", &exact), "a?");
  EXPECT_FALSE(exact);
}

TEST(Text, Utf16RoundTripsAndRepairsMalformedInput) {
  const std::string text = "zelmora \xD8\xB2 \xF0\x9F\x98\x80";
  EXPECT_EQ(Utf16ToUtf8(Utf8ToUtf16(text)), text);
  EXPECT_EQ(Utf8ToUtf16("\xC3"), std::u16string(1, u'\uFFFD'));
  EXPECT_EQ(Utf16ToUtf8(std::u16string(1, u'\xD800')), "\xEF\xBF\xBD");
}

TEST(Text, TrimSpacesRemovesOnlySpaces) {
  EXPECT_EQ(TrimSpaces("  a b  "), "a b");
  EXPECT_EQ(TrimSpaces("   "), "");
  EXPECT_EQ(TrimSpaces("\ta\t"), "\ta\t");
}

TEST(CommandLine, ArgumentsFollowTheProgramName) {
  struct Case {
    const char* line;
    const char* arguments;
  };
  for (const Case& c :
       {Case{"zelmora.exe", ""}, Case{"zelmora.exe  x y", "x y"},
        Case{"\"C:\\Program Files\\z.exe\" /r", "/r"},
        Case{"\"C:\\a b\\z.exe\"", ""}}) {
    EXPECT_EQ(ArgumentsAfterProgramName(c.line), c.arguments) << c.line;
  }
}

}  // namespace
}  // namespace zelmora
