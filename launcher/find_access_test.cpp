#include "launcher/find_access.h"

#include <gtest/gtest.h>

#include "platform/fake_platform.h"

namespace zelmora {
namespace {

const char kLocation1[] =
    "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Office\\8.0\\Access\\BidiEx32\\"
    "Application";
const char kLocation2[] =
    "HKEY_LOCAL_MACHINE\\Microsoft\\Shared Tools\\MSACCESS80";
const char kLocation2Software[] =
    "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Shared Tools\\MSACCESS80";
const char kLocation3[] =
    "HKEY_LOCAL_MACHINE\\Microsoft\\Windows\\CurrentVersion\\App "
    "Paths\\MSACCESS.EXE";
const char kLocation3Software[] =
    "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App "
    "Paths\\MSACCESS.EXE";

// Values are stored as the registry keeps a string: with its NUL.
std::string Sz(const std::string& text) { return text + '\0'; }

TEST(FindAccess, TakesTheFirstLocationHoldingANonBlankPath) {
  struct Case {
    const char* name;
    std::vector<std::pair<const char*, std::string>> values;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"nothing registered", {}, ""},
      {"first wins", {{kLocation1, Sz("A1")}, {kLocation2, Sz("A2")}}, "A1"},
      {"blank first is skipped",
       {{kLocation1, Sz("   ")}, {kLocation2, Sz(" A2 ")}},
       " A2 "},
      {"second below SOFTWARE", {{kLocation2Software, Sz("A2s")}}, "A2s"},
      {"as written before SOFTWARE",
       {{kLocation2, Sz("A2")}, {kLocation2Software, Sz("A2s")}},
       "A2"},
      {"third as written", {{kLocation3, Sz("A3")}}, "A3"},
      {"third below SOFTWARE", {{kLocation3Software, Sz("A3s")}}, "A3s"},
      {"blank third returned unchanged", {{kLocation3, Sz("  ")}}, "  "},
      {"value stored without its NUL keeps its last character",
       {{kLocation1, "C:\\A.EXE"}},
       "C:\\A.EXE"},
  };
  for (const Case& c : cases) {
    FakePlatform fake;
    for (const auto& [key, data] : c.values)
      fake.PutRegValue(key, "Path", data);
    EXPECT_EQ(FindAccess(fake), c.expected) << c.name;
    EXPECT_EQ(fake.open_key_count(), 0u) << c.name;
  }
}

TEST(FindAccess, AppPathsNamingAFolderGivesTheDefaultValue) {
  FakePlatform fake;
  fake.AddDirectory("C:\\Office");
  fake.PutRegValue(kLocation3Software, "Path", Sz("C:\\Office;"));
  fake.PutRegValue(kLocation3Software, "", Sz("C:\\Office\\MSACCESS.EXE"));
  EXPECT_EQ(FindAccess(fake), "C:\\Office\\MSACCESS.EXE");

  FakePlatform without_default;
  without_default.AddDirectory("C:\\Office");
  without_default.PutRegValue(kLocation3Software, "Path", Sz("C:\\Office"));
  EXPECT_EQ(FindAccess(without_default), "C:\\Office");
}

}  // namespace
}  // namespace zelmora
