// A user's first start: the site's master path and branch written for a
// user who has no "pat", and nothing else ever changed.
#include "launcher/user_settings.h"

#include <gtest/gtest.h>

#include "common/registry_text.h"
#include "concealed/concealed_values.h"
#include "installation/active_installation.h"
#include "launcher/form_load_for_tests.h"
#include "launcher/next_start.h"
#include "platform/fake_platform.h"

namespace zelmora {
namespace {

using namespace std::string_literals;

const char kAccessKey[] =
    "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Office\\8.0\\Access\\BidiEx32\\"
    "Application";
const char kMaster[] = "\\\\SERVER\\zelmora\\zelmora.mde";
const char kNoValue[] = "(none)";

// The build's launcher with a master path and a branch.
BlockReading WithMaster(const std::string& master, const std::string& branch) {
  BlockReading reading = OwnBlock();
  reading.block.site.master_path = master;
  reading.block.site.branch = branch;
  return reading;
}

// A workstation with everything a start needs but the user's settings.
void Prepare(FakePlatform& fake) {
  fake.PutFile(WorkgroupPath(fake), "workgroup");
  fake.PutRegValue(kAccessKey, "Path",
                   std::string("C:\\Access\\MSACCESS.EXE") + '\0');
  fake.PutFile("C:\\Zelmora\\zelmora.mde", "database");
}

std::string Value(FakePlatform& fake, const std::string& key,
                  const char* name) {
  return fake.HasRegValue(key, name) ? fake.RegData(key, name) : kNoValue;
}

struct UserSettingsTest : ::testing::Test {
  void SetUp() override { Prepare(fake); }
  FakePlatform fake;
};

TEST_F(UserSettingsTest, AStartWritesWhatTheUserLacksAndKeepsTheRest) {
  const std::string pat = std::string(kMaster) + '\0';
  const struct {
    const char* name;
    std::string master, branch;  // the launcher's
    std::string pat, brn;        // the user's before, kNoValue for none
    std::string pat_after, brn_after;
  } cases[] = {
      {"a new user", kMaster, "12", kNoValue, kNoValue, pat, "12\0"s},
      {"an empty pat", kMaster, "12", std::string(1, '\0'), kNoValue, pat,
       "12\0"s},
      {"a pat of their own", kMaster, "12", "Z:\\own.mde\0"s, kNoValue,
       "Z:\\own.mde\0"s, kNoValue},
      {"a branch of their own, even empty", kMaster, "12", kNoValue,
       std::string(1, '\0'), pat, std::string(1, '\0')},
      {"a site without a branch", kMaster, "", kNoValue, kNoValue, pat,
       kNoValue},
      {"a launcher without a master", "", "", kNoValue, kNoValue, kNoValue,
       kNoValue},
      {"a path this code page cannot hold", "\\\\SERVER\\Ω\\zelmora.mde", "12",
       kNoValue, kNoValue, kNoValue, kNoValue},
  };
  for (const auto& c : cases) {
    FakePlatform f;
    Prepare(f);
    if (c.pat != kNoValue) f.PutRegValue(kSettingsKey, "pat", c.pat);
    if (c.brn != kNoValue) f.PutRegValue(kMakerKey, "BRN", c.brn);
    const InstallationInUse in_use(WithMaster(c.master, c.branch));
    RunFormLoad(f);
    EXPECT_EQ(Value(f, kSettingsKey, "pat"), c.pat_after) << c.name;
    EXPECT_EQ(Value(f, kMakerKey, "BRN"), c.brn_after) << c.name;
    EXPECT_EQ(f.starts.size(), 1u) << c.name;
  }
}

TEST_F(UserSettingsTest, StatusTellsItAndLooksWhereTheStartWillLook) {
  const InstallationInUse in_use(WithMaster(kMaster, "12"));
  const NextStart next = PredictNextStart(fake, "C:\\Zelmora\\");
  EXPECT_EQ(next.pat, "");
  EXPECT_TRUE(next.user_settings.write_pat);
  EXPECT_TRUE(next.user_settings.write_branch);
  EXPECT_EQ(next.paths.network, kMaster);
  EXPECT_EQ(next.closure.path, "\\\\SERVER\\zelmora\\zelmora.closed");
  // Nothing is written by looking.
  EXPECT_FALSE(fake.HasRegValue(kSettingsKey, "pat"));
  EXPECT_FALSE(fake.HasRegValue(kMakerKey, "BRN"));

  fake.PutRegValue(kSettingsKey, "pat", std::string("Z:\\own.mde") + '\0');
  const NextStart own = PredictNextStart(fake, "C:\\Zelmora\\");
  EXPECT_FALSE(own.user_settings.write_pat);
  EXPECT_FALSE(own.user_settings.write_branch);
  EXPECT_EQ(own.paths.network, "Z:\\zelmora.mde");
}

}  // namespace
}  // namespace zelmora
