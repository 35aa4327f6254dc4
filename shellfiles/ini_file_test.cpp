#include "shellfiles/ini_file.h"

#include <gtest/gtest.h>

#include "platform/fake_platform.h"

namespace zelmora {
namespace {

TEST(IniFile, MissingOrEmptyEntriesReadAsEmpty) {
  FakePlatform fake;
  WriteIni(fake, "C:\\a.ini", "Main", "Name", "value");
  WriteIni(fake, "C:\\a.ini", "Main", "Empty", "");
  EXPECT_EQ(ReadIni(fake, "C:\\a.ini", "Main", "Name"), "value");
  EXPECT_EQ(ReadIni(fake, "C:\\a.ini", "Main", "Empty"), "");
  EXPECT_EQ(ReadIni(fake, "C:\\a.ini", "Main", "Missing"), "");
  EXPECT_EQ(ReadIni(fake, "C:\\a.ini", "Other", "Name"), "");
  EXPECT_EQ(ReadIni(fake, "C:\\b.ini", "Main", "Name"), "");
}

TEST(IniFile, LongEntryComesBackCutToTheBuffer) {
  FakePlatform fake;
  WriteIni(fake, "C:\\a.ini", "Main", "Long", std::string(300, 'x'));
  EXPECT_EQ(ReadIni(fake, "C:\\a.ini", "Main", "Long"), std::string(254, 'x'));
}

}  // namespace
}  // namespace zelmora
