// configure's --master and --branch: what the launcher carries for the
// users who have no "pat" yet, and the launchers that cannot carry it.
#include <gtest/gtest.h>

#include "admin/command.h"
#include "admin/command_runner_for_tests.h"
#include "installation/block_for_tests.h"
#include "installation/program_file.h"
#include "platform/fake_platform.h"

namespace zelmora::admin {
namespace {

const char kIn[] = "C:\\Release\\zelmora.exe";
const char kOld[] = "C:\\Release1\\zelmora.exe";
const char kOut[] = "C:\\Site\\zelmora.exe";
const char kLike[] = "C:\\Site1\\zelmora.exe";
const char kMaster[] = "\\\\SERVER\\zelmora\\zelmora.mde";

// This release's launcher reads the master path; the one before did not.
std::string Program(const InstallationBlock& block, bool reads_master) {
  return std::string("MZ code ") +
         (reads_master ? "ZELMORA_MASTER_PATH " : "") +
         WriteInstallationBlock(block) + " more code";
}

struct ConfigureMasterTest : ::testing::Test {
  void SetUp() override {
    for (const char* folder :
         {"C:\\Release", "C:\\Release1", "C:\\Site", "C:\\Site1"}) {
      fake.AddDirectory(folder);
    }
    InstallationBlock release = SiteBlockForTests();
    release.configured = false;
    fake.PutFile(kIn, Program(release, true));
    fake.PutFile(kOld, Program(release, false));
    InstallationBlock site = SiteBlockForTests();
    site.site.master_path = kMaster;
    site.site.branch = "12";
    fake.PutFile(kLike, Program(site, true));
  }

  CommandOutcome Configure(const std::string& in,
                           std::vector<std::string> more) {
    std::vector<std::string> args = {"configure", in, kOut, "--like", kLike};
    args.insert(args.end(), more.begin(), more.end());
    return RunCommand(fake, args);
  }

  SiteValues OutSite() {
    ProgramFile program;
    EXPECT_EQ(ReadProgramFile(fake, kOut, &program), "");
    EXPECT_EQ(program.reading.state, BlockState::kConfigured)
        << program.reading.problem;
    return program.reading.block.site;
  }

  FakePlatform fake;
};

TEST_F(ConfigureMasterTest, LikeCarriesThemAndOptionsReplaceThem) {
  const struct {
    std::vector<std::string> options;
    std::string master, branch;
  } cases[] = {
      {{}, kMaster, "12"},
      {{"--branch", "فرع 7"}, kMaster, "فرع 7"},
      {{"--branch", ""}, kMaster, ""},
      {{"--master", "Z:\\zelmora.mde"}, "Z:\\zelmora.mde", "12"},
  };
  for (const auto& c : cases) {
    const CommandOutcome outcome = Configure(kIn, c.options);
    ASSERT_EQ(outcome.status, kExitOk) << outcome.err;
    const SiteValues site = OutSite();
    EXPECT_EQ(site.master_path, c.master);
    EXPECT_EQ(site.branch, c.branch);
  }
}

TEST_F(ConfigureMasterTest, RefusesWhatNoStartCouldUse) {
  const struct {
    const char* name;
    std::string in;
    std::vector<std::string> options;
    int status;
    const char* error;
  } cases[] = {
      {"a folder, not the copy",
       kIn,
       {"--master", "\\\\SERVER\\zelmora\\"},
       kExitUsage,
       "installation setting --master (ZELMORA_MASTER_PATH) is invalid: must "
       "be the full path"},
      {"an empty master",
       kIn,
       {"--master", ""},
       kExitUsage,
       "installation setting --master (ZELMORA_MASTER_PATH) is invalid: must "
       "not be empty"},
      {"the launcher before this release",
       kOld,
       {},
       kExitFailure,
       "is a launcher of an earlier release, which reads no master path"},
  };
  for (const auto& c : cases) {
    const CommandOutcome outcome = Configure(c.in, c.options);
    EXPECT_EQ(outcome.status, c.status) << c.name;
    EXPECT_NE(outcome.err.find(c.error), std::string::npos)
        << c.name << ": " << outcome.err;
    EXPECT_FALSE(fake.HasFile(kOut)) << c.name;
  }
}

TEST_F(ConfigureMasterTest, WithoutAMasterTheBlockStaysAsTheReleaseBefore) {
  // A site that gives no master path gets a block the launchers of the
  // release before read too, even into a launcher of that release.
  fake.PutFile(kLike, Program(SiteBlockForTests(), true));
  const CommandOutcome outcome = Configure(kOld, {});
  ASSERT_EQ(outcome.status, kExitOk) << outcome.err;
  EXPECT_NE(fake.FileBytes(kOut).find("ZELMORA_BLOCK_VERSION=1\n"),
            std::string::npos);
  EXPECT_EQ(OutSite().master_path, "");

  // A branch alone: no start would write it.
  const CommandOutcome branch_alone = Configure(kIn, {"--branch", "12"});
  EXPECT_EQ(branch_alone.status, kExitUsage);
  EXPECT_NE(branch_alone.err.find("--branch (ZELMORA_BRANCH) is invalid: goes "
                                  "with the site's master path"),
            std::string::npos)
      << branch_alone.err;
}

}  // namespace
}  // namespace zelmora::admin
