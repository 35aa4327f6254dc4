// configure against the fake platform: what OUT.exe holds, what is refused,
// and that no plain secret goes anywhere but into the masked block.
#include <gtest/gtest.h>

#include <fstream>
#include <optional>

#include "admin/command.h"
#include "admin/command_runner_for_tests.h"
#include "common/text.h"
#include "concealed/masking.h"
#include "installation/block_for_tests.h"
#include "installation/installation_rules.h"
#include "installation/program_file.h"
#include "platform/fake_platform.h"

namespace zelmora::admin {
namespace {

const char kIn[] = "C:\\Release\\zelmora.exe";
const char kOut[] = "C:\\Site\\zelmora.exe";
const char kLike[] = "C:\\Old\\zelmora.exe";
// "system.mdw", "accountant" and "secret word" in Arabic.
const std::string kWorkgroupName = "نظام.mdw";
const std::string kWorkgroup = "C:\\Site\\" + kWorkgroupName;
const std::string kUser = "محاسب";
const std::string kPassword = "كلمة سر";

std::string ReleaseBlock() {
  InstallationBlock block = SiteBlockForTests();
  block.configured = false;
  return WriteInstallationBlock(block);
}

std::string Program(const std::string& block) {
  return "MZ launcher code " + block + " more code";
}

// The workgroup file's bytes: 24-99 count down from 0xF0.
std::string WorkgroupBytes() {
  std::string bytes(4096, 'w');
  for (int i = 24; i < 100; ++i) bytes[i] = static_cast<char>(0xF0 - i);
  return bytes;
}

struct ConfigureTest : ::testing::Test {
  void SetUp() override {
    for (const char* folder : {"C:\\Release", "C:\\Site", "C:\\Old"}) {
      fake.AddDirectory(folder);
    }
    fake.PutFile(kIn, Program(ReleaseBlock()));
    fake.PutFile(kWorkgroup, WorkgroupBytes());
  }

  CommandOutcome Configure(std::vector<std::string> args) {
    args.insert(args.begin(), "configure");
    return RunCommand(fake, args);
  }
  CommandOutcome ConfigureNewSite(std::vector<std::string> more = {}) {
    std::vector<std::string> args = {kIn,        kOut,     "--workgroup-file",
                                     kWorkgroup, "--user", kUser};
    args.insert(args.end(), more.begin(), more.end());
    return Configure(args);
  }

  BlockReading OutBlock() {
    ProgramFile program;
    EXPECT_EQ(ReadProgramFile(fake, kOut, &program), "");
    return program.reading;
  }

  // No plain secret in any form (UTF-8 as given, code page 1256 as the
  // launcher keeps it) in `text`.
  bool HoldsASecret(const std::string& text) {
    for (const std::string& secret : {kWorkgroupName, kUser, kPassword}) {
      if (text.find(secret) != std::string::npos ||
          text.find(Utf8ToCp1256(secret)) != std::string::npos) {
        return true;
      }
    }
    return false;
  }

  FakePlatform fake;
};

TEST_F(ConfigureTest, TheArchivesLauncherTakesTheSiteWithThePasswordOnInput) {
  fake.input_lines = {kPassword};
  const CommandOutcome outcome = ConfigureNewSite();
  ASSERT_EQ(outcome.status, kExitOk) << outcome.err;
  EXPECT_EQ(outcome.out, std::string("configured ") + kOut + "\n");
  EXPECT_EQ(outcome.err, "");
  EXPECT_TRUE(fake.prompts.empty());

  const std::string in = fake.FileBytes(kIn), out = fake.FileBytes(kOut);
  ASSERT_EQ(out.size(), in.size());
  const size_t block = in.find(ReleaseBlock());
  EXPECT_EQ(out.substr(0, block), in.substr(0, block));
  EXPECT_EQ(out.substr(block + kInstallationBlockSize),
            in.substr(block + kInstallationBlockSize));
  EXPECT_FALSE(HoldsASecret(out));
  EXPECT_FALSE(fake.HasFile(FileBeside(kOut)));

  const BlockReading reading = OutBlock();
  ASSERT_EQ(reading.state, BlockState::kConfigured) << reading.problem;
  const SiteValues& site = reading.block.site;
  const auto plain = [&](const std::string& masked) {
    return Cp1256ToUtf8(Unmask(masked, site.key, site.filler));
  };
  EXPECT_TRUE(plain(site.masked_workgroup) == kWorkgroupName);
  EXPECT_TRUE(plain(site.masked_user) == kUser);
  EXPECT_TRUE(plain(site.masked_password) == kPassword);
  EXPECT_EQ(site.header_tail, Hex(WorkgroupBytes().substr(24, 76)));
  // The request constants stay the release's.
  EXPECT_EQ(reading.block.request.fraction, "1.625");
  EXPECT_EQ(reading.block.request.addend, 17);
}

TEST_F(ConfigureTest, APasswordFileMayBeUtf8OrInTheSystemsCodePage) {
  // With a byte-order mark, or as Notepad saves in the system's code page
  // (the fake's is 1256).
  for (const std::string& line :
       {"\xEF\xBB\xBF" + kPassword, Utf8ToCp1256(kPassword)}) {
    fake.input_lines = {line};
    ASSERT_EQ(ConfigureNewSite().status, kExitOk);
    const SiteValues site = OutBlock().block.site;
    EXPECT_TRUE(Unmask(site.masked_password, site.key, site.filler) ==
                Utf8ToCp1256(kPassword));
  }
}

TEST_F(ConfigureTest, OnATerminalThePasswordIsTypedTwiceUnseen) {
  fake.input_is_terminal = true;
  fake.input_lines = {kPassword, kPassword};
  ASSERT_EQ(ConfigureNewSite().status, kExitOk);
  EXPECT_EQ(fake.prompts.size(), 2u);

  fake.DeleteFile(kOut);
  fake.input_lines = {kPassword, kPassword + "x"};
  const CommandOutcome differ = ConfigureNewSite();
  EXPECT_EQ(differ.status, kExitUsage);
  EXPECT_EQ(differ.err, "zelmora-admin: the two passwords differ\n");
  EXPECT_FALSE(fake.HasFile(kOut));
}

TEST_F(ConfigureTest, LikeCarriesASiteIntoANewRelease) {
  fake.PutFile(kLike, Program(WriteInstallationBlock(SiteBlockForTests())));
  const CommandOutcome outcome = Configure({kIn, kOut, "--like", kLike});
  ASSERT_EQ(outcome.status, kExitOk) << outcome.err;
  EXPECT_EQ(OutBlock().block.site.masked_password,
            SiteBlockForTests().site.masked_password);
  EXPECT_NE(
      fake.FileBytes(kOut).find(WriteInstallationBlock(SiteBlockForTests())),
      std::string::npos);

  // With a new password asked for, only that changes.
  fake.input_lines = {"new"};
  ASSERT_EQ(Configure({kIn, kOut, "--like", kLike, "--ask-password"}).status,
            kExitOk);
  const SiteValues site = OutBlock().block.site;
  EXPECT_EQ(Unmask(site.masked_password, site.key, site.filler), "new");
  EXPECT_EQ(site.masked_user, SiteBlockForTests().site.masked_user);
}

TEST_F(ConfigureTest, RefusalsAreOneLineAndWriteNothing) {
  fake.PutFile("C:\\Release\\plain.exe", "MZ no block");
  fake.PutFile("C:\\Release\\two.exe",
               Program(ReleaseBlock()) + Program(ReleaseBlock()));
  std::string damaged = Program(ReleaseBlock());
  damaged[200] ^= 1;
  fake.PutFile("C:\\Release\\damaged.exe", damaged);
  fake.PutFile("C:\\Site\\short.mdw", std::string(99, 'w'));
  fake.kinds["C:\\Site\\link.exe"] = FileKind::kLink;
  fake.PutFile("C:\\Release\\fifo.exe", "");
  fake.fault = [](FakeOperation operation, const std::string& path) {
    return operation == FakeOperation::kOpen && path == "C:\\Release\\fifo.exe"
               ? uint32_t{kErrorNotAFile}
               : 0u;
  };
  const std::string workgroup = kWorkgroup;
  const struct {
    const char* name;
    std::vector<std::string> args;
    std::vector<std::string> input;
    int status;
    const char* says;
  } cases[] = {
      {"one program", {kIn}, {"pw"}, kExitUsage, "expected IN.exe and OUT.exe"},
      {"no user",
       {kIn, kOut, "--workgroup-file", workgroup},
       {"pw"},
       kExitUsage,
       "needs --workgroup-file and --user"},
      {"missing IN",
       {"C:\\Release\\none.exe", kOut, "--like", kIn},
       {},
       kExitFailure,
       "none.exe cannot be opened (error 2)"},
      {"IN without a block",
       {"C:\\Release\\plain.exe", kOut, "--like", kIn},
       {},
       kExitFailure,
       "holds no installation block"},
      {"IN with two blocks",
       {"C:\\Release\\two.exe", kOut, "--like", kIn},
       {},
       kExitFailure,
       "holds 2 installation blocks"},
      {"IN damaged",
       {"C:\\Release\\damaged.exe", kOut, "--like", kIn},
       {},
       kExitFailure,
       "its installation block is damaged"},
      {"like unconfigured",
       {kIn, kOut, "--like", kIn},
       {},
       kExitFailure,
       "is not configured"},
      {"no password",
       {kIn, kOut, "--workgroup-file", workgroup, "--user", kUser},
       {},
       kExitUsage,
       "no password on standard input"},
      {"password outside code page 1256",
       {kIn, kOut, "--workgroup-file", workgroup, "--user", kUser},
       {"密码"},
       kExitUsage,
       "the password (ZELMORA_MASKED_PASSWORD) is invalid: holds a character"},
      {"empty user",
       {kIn, kOut, "--workgroup-file", workgroup, "--user", ""},
       {"pw"},
       kExitUsage,
       "--user (ZELMORA_MASKED_USER) is invalid: must not be empty"},
      {"workgroup file missing",
       {kIn, kOut, "--workgroup-file", "C:\\Site\\gone.mdw", "--user", kUser},
       {"pw"},
       kExitFailure,
       "the workgroup file could not be opened (error 2)"},
      {"workgroup file short",
       {kIn, kOut, "--workgroup-file", "C:\\Site\\short.mdw", "--user", kUser},
       {"pw"},
       kExitUsage,
       "shorter than 100 bytes"},
      {"extra without its key",
       {kIn, kOut, "--workgroup-file", workgroup, "--user", kUser, "--extra",
        "A1B2C3D4"},
       {"pw"},
       kExitUsage,
       "give the --key and --filler it was masked with"},
      {"unknown option",
       {kIn, kOut, "--password", "pw"},
       {},
       kExitUsage,
       "unknown option --password"},
      {"password longer than 1024 bytes",
       {kIn, kOut, "--workgroup-file", workgroup, "--user", kUser},
       {std::string(1025, 'p')},
       kExitUsage,
       "the password is longer than 1024 bytes"},
      {"password with a NUL",
       {kIn, kOut, "--workgroup-file", workgroup, "--user", kUser},
       {std::string("p\0w", 3)},
       kExitUsage,
       "holds a NUL or a CR"},
      {"password with a CR",
       {kIn, kOut, "--workgroup-file", workgroup, "--user", kUser},
       {"p\rw"},
       kExitUsage,
       "holds a NUL or a CR"},
      {"OUT a link",
       {kIn, "C:\\Site\\link.exe", "--workgroup-file", workgroup, "--user",
        kUser},
       {"pw"},
       kExitFailure,
       "link.exe is a symbolic link, not a regular file; nothing was changed"},
      {"IN a FIFO",
       {"C:\\Release\\fifo.exe", kOut, "--like", kIn},
       {},
       kExitFailure,
       "fifo.exe is not a regular file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fake.input_lines.assign(c.input.begin(), c.input.end());
    const CommandOutcome outcome = Configure(c.args);
    EXPECT_EQ(outcome.status, c.status);
    EXPECT_EQ(std::count(outcome.err.begin(), outcome.err.end(), '\n'), 1)
        << outcome.err;
    EXPECT_NE(outcome.err.find(c.says), std::string::npos) << outcome.err;
    EXPECT_FALSE(HoldsASecret(outcome.err)) << outcome.err;
    EXPECT_EQ(outcome.out, "");
    EXPECT_FALSE(fake.HasFile(kOut));
    EXPECT_FALSE(fake.HasFile(FileBeside(kOut)));
  }
}

TEST_F(ConfigureTest, AFailedWriteOrRandomSourceLeavesOutAsItWas) {
  fake.PutFile(kOut, "the old launcher");
  const struct {
    const char* name;
    std::optional<FakeOperation> failing;  // none: the random source fails
  } cases[] = {
      {"write", FakeOperation::kWrite},
      {"move", FakeOperation::kMove},
      {"random", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fake.fault = [&](FakeOperation operation, const std::string&) {
      return operation == c.failing ? kErrorAccessDenied : 0u;
    };
    fake.random_error = c.failing ? 0 : 31;
    fake.input_lines = {kPassword};
    const CommandOutcome outcome = ConfigureNewSite();
    EXPECT_EQ(outcome.status, kExitFailure);
    EXPECT_NE(outcome.err.find("(error "), std::string::npos) << outcome.err;
    EXPECT_EQ(fake.FileBytes(kOut), "the old launcher");
    EXPECT_FALSE(fake.HasFile(FileBeside(kOut)));
  }
}

TEST_F(ConfigureTest, OptionsKeepTheRulesOfTheCMakeSettings) {
  std::ifstream file(ZELMORA_BAD_SETTINGS);
  int tried = 0;
  for (std::string line; std::getline(file, line);) {
    if (line.empty() || line[0] == '#') continue;
    const size_t first = line.find('|'), second = line.find('|', first + 1);
    Setting setting;
    ASSERT_TRUE(SettingNamed(line.substr(0, first), &setting));
    const std::string option = SettingOption(setting);
    const std::string value = line.substr(first + 1, second - first - 1);
    const std::string rule = line.substr(second + 1);
    // Masked values other than --extra come from plain texts.
    if (option.compare(0, 2, "--") != 0 || option == "--workgroup-file" ||
        option == "--user") {
      continue;
    }
    ++tried;
    SCOPED_TRACE(option + " " + rule);
    fake.input_lines = {kPassword};
    const CommandOutcome outcome = ConfigureNewSite(
        option == "--extra"
            ? std::vector<std::string>{"--key", "1234", "--filler", "3", option,
                                       value}
            : std::vector<std::string>{option, value});
    EXPECT_EQ(outcome.status, kExitUsage);
    EXPECT_NE(outcome.err.find("installation setting " + option + " (" +
                               SettingName(setting) + ") is invalid"),
              std::string::npos)
        << outcome.err;
    EXPECT_NE(outcome.err.find(rule), std::string::npos) << outcome.err;
    if (value.size() > 5) {
      EXPECT_EQ(outcome.err.find(value), std::string::npos) << outcome.err;
    }
    EXPECT_FALSE(fake.HasFile(kOut));
  }
  EXPECT_GT(tried, 10);
}

}  // namespace
}  // namespace zelmora::admin
