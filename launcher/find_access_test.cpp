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

// Support staff are told which value a start would take the path from.
TEST(FindAccess, LocateNamesTheValueThatGaveThePath) {
  const std::string software = "SOFTWARE\\";
  const std::string bidi =
      "SOFTWARE\\Microsoft\\Office\\8.0\\Access\\BidiEx32\\Application";
  const std::string shared = "Microsoft\\Shared Tools\\MSACCESS80";
  const std::string paths =
      "Microsoft\\Windows\\CurrentVersion\\App Paths\\MSACCESS.EXE";
  struct Value {
    const char* key;
    const char* name;
    std::string data;
  };
  struct Case {
    std::vector<Value> values;
    std::string subkey, value_name;
  };
  const std::vector<Case> cases = {
      {{}, "", ""},
      {{{kLocation1, "Path", Sz("A1")}}, bidi, "Path"},
      {{{kLocation1, "Path", Sz(" ")}, {kLocation2Software, "Path", Sz("A2")}},
       software + shared,
       "Path"},
      {{{kLocation3, "Path", Sz("A3")}}, paths, "Path"},
      {{{kLocation3Software, "Path", Sz("C:\\Office")},
        {kLocation3Software, "", Sz("C:\\Office\\MSACCESS.EXE")}},
       software + paths,
       ""},
      {{{kLocation3, "Path", Sz("  ")}}, "", ""},
  };
  for (const Case& c : cases) {
    FakePlatform fake;
    fake.AddDirectory("C:\\Office");
    for (const Value& v : c.values) fake.PutRegValue(v.key, v.name, v.data);
    const AccessLocation found = LocateAccess(fake);
    EXPECT_EQ(found.path, FindAccess(fake));
    EXPECT_EQ(found.subkey, c.subkey);
    EXPECT_EQ(found.value_name, c.value_name);
  }
}

}  // namespace
}  // namespace zelmora
