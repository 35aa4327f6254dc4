#include "startrecord/record_file_name.h"

#include <gtest/gtest.h>

#include <set>

#include "common/text.h"

namespace zelmora {
namespace {

// The Arabic code page carries Arabic letters; nothing else beyond ASCII.
bool Cp1256Keeps(const std::string& character) {
  bool exact = false;
  Utf8ToCp1256(character, &exact);
  return exact;
}

std::string Name(const std::string& computer, const std::string& user) {
  return RecordFileName(computer, user, Cp1256Keeps);
}

TEST(RecordFileNameTest, PlainAndArabicNamesStayReadable) {
  EXPECT_EQ(Name("PC-07", "ahmad_k"), "PC-07@ahmad_k.txt");
  EXPECT_EQ(Name("حاسوب", "أحمد"), "حاسوب@أحمد.txt");
}

TEST(RecordFileNameTest, NothingLeavesTheFolderOrMisleadsTheFileSystem) {
  const struct {
    const char* computer;
    const char* user;
    const char* name;
  } cases[] = {
      {"..", "..\\..\\x", "%2E%2E@%2E%2E%5C%2E%2E%5Cx.txt"},
      {"C:", "a/b", "C%3A@a%2Fb.txt"},
      {"pc. ", "u", "pc%2E%20@u.txt"},
      {"a%2Fb", "u", "a%252Fb@u.txt"},
      {"x@y", "z", "x%40y@z.txt"},
      {"CON", "nul", "%43ON@%6Eul.txt"},
      {"COM1", "LPT9", "%43OM1@%4CPT9.txt"},
      {"COM\xC2\xB9", "u", "%43OM\xC2\xB9@u.txt"},
      {"CONSOLE", "u", "CONSOLE@u.txt"},
      // U+FF3C, a full-width backslash that best-fit conversions turn into
      // a real one; and a Chinese letter the Arabic code page lacks.
      {"a\xEF\xBC\xBC", "\xE4\xB8\xAD", "a%EF%BC%BC@%E4%B8%AD.txt"},
      {"\x01\xFF", "u", "%01%FF@u.txt"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Name(c.computer, c.user), c.name) << c.computer;
  }
  EXPECT_EQ(Name("", "u"), "");
  EXPECT_EQ(Name("pc", ""), "");
  EXPECT_EQ(Name(std::string(34, '.'), "u"), "");  // 102 bytes escaped
  EXPECT_NE(Name(std::string(33, '.'), "u"), "");
}

TEST(RecordFileNameTest, DifferentPairsNeverShareAName) {
  const std::string names[] = {"a",   "b",     "a@b", "a%40b",  "%",   "%25",
                               "a.b", "a%2Eb", "أ",   "%D8%A3", "con", "%63on",
                               "x y", "x%20y", "@",   "%40"};
  std::set<std::string> seen;
  for (const std::string& computer : names) {
    for (const std::string& user : names) {
      EXPECT_TRUE(seen.insert(AsciiUpper(Name(computer, user))).second)
          << computer << " / " << user;
    }
  }
}

// This release's working name and the one earlier launchers, still at
// work on some workstations, write.
TEST(RecordFileNameTest, WorkingFilesAreKnownByTheirSuffix) {
  EXPECT_TRUE(IsRecordWorkingFile("PC-07@ahmad.txt.tmp"));
  EXPECT_TRUE(IsRecordWorkingFile("PC-07@AHMAD.TXT.TMP"));
  EXPECT_TRUE(IsRecordWorkingFile("PC-07@ahmad.txt.new"));
  EXPECT_TRUE(IsRecordWorkingFile("PC-07@AHMAD.TXT.NEW"));
  EXPECT_FALSE(IsRecordWorkingFile("PC-07@ahmad.txt"));
  EXPECT_FALSE(IsRecordWorkingFile("PC-07@ahmad.tmp"));
  EXPECT_FALSE(IsRecordWorkingFile(".txt.new"));
  EXPECT_FALSE(IsRecordWorkingFile(".txt.tmp"));
}

}  // namespace
}  // namespace zelmora
