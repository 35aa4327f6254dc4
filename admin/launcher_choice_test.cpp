// Commands that need a site's data take it from a configured launcher:
// --launcher PATH, the tool's own, or zelmora.exe beside the tool.
#include <gtest/gtest.h>

#include "admin/command.h"
#include "admin/command_runner_for_tests.h"
#include "common/registry_text.h"
#include "installation/active_installation.h"
#include "installation/block_for_tests.h"
#include "launcher/request_code.h"
#include "launcher/workgroup_header.h"
#include "platform/fake_platform.h"

namespace zelmora::admin {
namespace {

const char kSite[] = "C:\\Site\\zelmora.exe";
const char kRelease[] = "C:\\Release\\zelmora.exe";
const Date kDay{2027, 6, 9};

struct LauncherChoiceTest : ::testing::Test {
  void SetUp() override {
    fake.module_path = "C:\\Tools\\zelmora-admin.exe";
    for (const char* folder : {"C:\\Tools", "C:\\Site", "C:\\Release"}) {
      fake.AddDirectory(folder);
    }
    fake.today = kDay;
    fake.PutFile(kSite, "MZ" + WriteInstallationBlock(SiteBlockForTests()));
    InstallationBlock release = SiteBlockForTests();
    release.configured = false;
    release.request = RequestRule{5, 2, "3.5", 8};
    fake.PutFile(kRelease, "MZ" + WriteInstallationBlock(release));
  }
  CommandOutcome Run(std::vector<std::string> words) {
    return RunCommand(fake, words);
  }
  FakePlatform fake;
};

TEST_F(LauncherChoiceTest, TheNamedLaunchersConstantsMakeTheCodes) {
  const std::string site_code = RequestCode(kDay, SiteBlockForTests().request);
  ASSERT_NE(site_code, RequestCode(kDay));  // the build's own differ
  EXPECT_EQ(Run({"request-code", "2027-06-09", "--launcher", kSite}).out,
            site_code + "\n");
  EXPECT_EQ(Run({"request", "--launcher", kSite}).status, kExitOk);
  EXPECT_EQ(fake.RegData(kSettingsKey, "OPE"), site_code + '\0');
  // A launcher not configured yet still has the release's constants.
  EXPECT_EQ(Run({"request-code", "2027-06-09", "--launcher", kRelease}).out,
            RequestCode(kDay, RequestRule{5, 2, "3.5", 8}) + "\n");
}

TEST_F(LauncherChoiceTest, AToolWithoutAnInstallationTakesTheLauncherBesideIt) {
  BlockReading archive_tool = OwnBlock();
  archive_tool.state = BlockState::kUnconfigured;
  archive_tool.block.configured = false;
  const InstallationInUse in_use(archive_tool);

  const CommandOutcome alone = Run({"request-code"});
  EXPECT_EQ(alone.status, kExitFailure);
  EXPECT_EQ(alone.err,
            "zelmora-admin: this tool carries no installation and "
            "C:\\Tools\\zelmora.exe cannot be opened (error 2): name the "
            "site's launcher with --launcher PATH\n");

  fake.PutFile("C:\\Tools\\zelmora.exe", fake.FileBytes(kSite));
  EXPECT_EQ(Run({"request-code"}).out,
            RequestCode(kDay, SiteBlockForTests().request) + "\n");
}

TEST_F(LauncherChoiceTest, CommandsThatNeedASiteRefuseALauncherWithoutOne) {
  std::string damaged = fake.FileBytes(kSite);
  damaged[100] ^= 1;
  fake.PutFile("C:\\Site\\damaged.exe", damaged);
  const struct {
    std::vector<std::string> words;
    const char* says;
  } cases[] = {
      {{"status", "--launcher", kRelease}, "is not configured yet"},
      {{"header", "--check", "C:\\Site\\x.mdw", "--launcher", kRelease},
       "is not configured yet"},
      {{"status", "--launcher", "C:\\Site\\damaged.exe"},
       "its installation block is damaged (its check does not match"},
      {{"request-code", "--launcher", "C:\\Site\\damaged.exe"},
       "its installation block is damaged"},
  };
  for (const auto& c : cases) {
    const CommandOutcome outcome = Run(c.words);
    EXPECT_EQ(outcome.status, kExitFailure) << c.words[0];
    EXPECT_NE(outcome.err.find(c.says), std::string::npos) << outcome.err;
    EXPECT_EQ(outcome.out, "");
  }
}

TEST_F(LauncherChoiceTest, HeaderCheckComparesWithTheLaunchersHeader) {
  const std::string file = "C:\\Site\\x.mdw";
  std::string bytes(4096, 'x');
  {
    const InstallationInUse site(
        BlockReading{BlockState::kConfigured, SiteBlockForTests(), ""});
    bytes.replace(0, 100, WorkgroupHeader());
  }
  fake.PutFile(file, bytes);
  const CommandOutcome same =
      Run({"header", "--check", file, "--launcher", kSite});
  EXPECT_EQ(same.status, kExitOk) << same.err;
  EXPECT_EQ(same.out, "the header is the one the launcher writes back\n");

  bytes[30] = 'y';
  bytes[57] = 'y';
  fake.PutFile(file, bytes);
  const CommandOutcome differ =
      Run({"header", "--check", file, "--launcher", kSite});
  EXPECT_EQ(differ.status, kExitFailure);
  EXPECT_EQ(differ.out,
            "bytes 30-57 differ from the header the launcher writes back: "
            "its next start rewrites them\n");
  // The build's own header is another.
  EXPECT_EQ(Run({"header", "--check", file}).status, kExitFailure);
}

}  // namespace
}  // namespace zelmora::admin
