// The registry and launcher commands against the fake platform.
#include <gtest/gtest.h>

#include "admin/command.h"
#include "admin/command_runner_for_tests.h"
#include "launcher/request_code.h"
#include "platform/fake_platform.h"

namespace zelmora::admin {
namespace {

using Outcome = CommandOutcome;

// Runs a command and checks that it left no registry key open.
Outcome RunIn(FakePlatform& fake, const std::string& name,
              std::vector<std::string> args) {
  args.insert(args.begin(), name);
  const Outcome outcome = RunCommand(fake, args);
  EXPECT_EQ(fake.open_key_count(), 0u) << name;
  return outcome;
}

const char kKey[] = "HKEY_CURRENT_USER\\SOFTWARE\\ZAV\\zelmora";

TEST(RegistryCommands, SetGetAndDeleteInUtf8) {
  FakePlatform fake;
  const std::string arabic = "فرع الشمال";
  EXPECT_EQ(RunIn(fake, "set", {kKey, "BRN", arabic}).status, 0);
  EXPECT_EQ(fake.RegData(kKey, "BRN"), fake.ToAnsi(arabic) + '\0');
  EXPECT_EQ(
      RunIn(fake, "get", {"hkey_current_user\\software\\zav\\zelmora", "brn"})
          .out,
      arabic + "\n");
  EXPECT_EQ(RunIn(fake, "set", {kKey, "Empty", ""}).status, 0);
  EXPECT_EQ(RunIn(fake, "get", {kKey, "Empty"}).out, "\n");
  EXPECT_EQ(RunIn(fake, "set", {kKey, "Dash", "--", "--x"}).status, 0);
  EXPECT_EQ(RunIn(fake, "get", {kKey, "Dash"}).out, "--x\n");
  EXPECT_EQ(RunIn(fake, "delete-value", {kKey, "BRN"}).status, 0);
  EXPECT_FALSE(fake.HasRegValue(kKey, "BRN"));
  EXPECT_EQ(RunIn(fake, "delete-key", {kKey}).status, 0);
  EXPECT_FALSE(fake.HasRegKey(kKey));
}

TEST(RegistryCommands, PlatformFailuresExitOneWithTheError) {
  FakePlatform fake;
  fake.PutRegKey(std::string(kKey) + "\\child");
  const struct {
    std::string name;
    std::vector<std::string> args;
    const char* status;
  } cases[] = {
      {"get", {kKey, "missing"}, "(error 2)"},
      {"get", {"HKEY_CURRENT_USER\\none", "x"}, "(error 2)"},
      {"delete-value", {kKey, "missing"}, "(error 2)"},
      {"delete-key", {"HKEY_CURRENT_USER\\none"}, "(error 2)"},
      {"delete-key", {kKey}, "(error 5)"},  // it has a subkey
  };
  for (const auto& c : cases) {
    const Outcome outcome = RunIn(fake, c.name, c.args);
    EXPECT_EQ(outcome.status, kExitFailure) << c.name << " " << c.args[0];
    EXPECT_NE(outcome.err.find(c.status), std::string::npos) << outcome.err;
    EXPECT_EQ(outcome.out, "");
  }
}

TEST(RegistryCommands, MalformedKeyPathsAndWrongArgumentsExitTwo) {
  FakePlatform fake;
  const struct {
    std::string name;
    std::vector<std::string> args;
  } cases[] = {
      {"get", {"HKEY_CURRENT_USER", "x"}},
      {"get", {"HKCU\\SOFTWARE", "x"}},
      {"get", {kKey}},
      {"set", {kKey, "x"}},
      {"set", {"HKEY_CURRENT_USER", "x", "secret-text"}},
      {"set", {kKey, "x", "y", "z"}},
      {"delete-value", {kKey}},
      {"delete-key", {}},
      {"delete-key", {"HKEY_CURRENT_USER\\"}},
      {"delete-key", {"--force", kKey}},
  };
  for (const auto& c : cases) {
    const Outcome outcome = RunIn(fake, c.name, c.args);
    EXPECT_EQ(outcome.status, kExitUsage) << c.name;
    EXPECT_FALSE(outcome.err.empty()) << c.name;
    EXPECT_EQ(outcome.err.find("secret-text"), std::string::npos);
    EXPECT_EQ(outcome.err.find('\n'), outcome.err.size() - 1) << outcome.err;
  }
  EXPECT_FALSE(fake.HasRegKey("HKEY_CURRENT_USER\\x"));
}

TEST(LauncherCommands, HeaderPrintsBytes24To99InUpperCaseHex) {
  FakePlatform fake;
  std::string bytes;
  for (int i = 0; i < 300; ++i) bytes += static_cast<char>(i * 3);
  fake.PutFile("C:\\wg.mdw", bytes);
  fake.PutFile("C:\\short.mdw", bytes.substr(0, 99));
  fake.PutFile("C:\\exact.mdw", bytes.substr(0, 100));
  std::string expected;
  for (int i = 24; i < 100; ++i) {
    static const char kDigits[] = "0123456789ABCDEF";
    expected += kDigits[(i * 3 & 0xFF) >> 4];
    expected += kDigits[i * 3 & 0xF];
  }
  EXPECT_EQ(RunIn(fake, "header", {"C:\\wg.mdw"}).out, expected + "\n");
  EXPECT_EQ(RunIn(fake, "header", {"C:\\exact.mdw"}).out, expected + "\n");

  const Outcome short_file = RunIn(fake, "header", {"C:\\short.mdw"});
  EXPECT_EQ(short_file.status, kExitUsage);
  EXPECT_NE(short_file.err.find("shorter than 100 bytes"), std::string::npos);
  const Outcome missing = RunIn(fake, "header", {"C:\\secret-name.mdw"});
  EXPECT_EQ(missing.status, kExitFailure);
  EXPECT_EQ(missing.err.find("secret-name"), std::string::npos) << missing.err;
  EXPECT_EQ(RunIn(fake, "header", {}).status, kExitUsage);
}

TEST(LauncherCommands, RequestCodeForADateOrToday) {
  FakePlatform fake;
  fake.today = Date{2027, 6, 9};
  EXPECT_EQ(RunIn(fake, "request-code", {}).out,
            RequestCode(Date{2027, 6, 9}) + "\n");
  EXPECT_EQ(RunIn(fake, "request-code", {"2024-02-29"}).out,
            RequestCode(Date{2024, 2, 29}) + "\n");
  for (const char* bad : {"2025-02-29", "2024-2-29", "29-02-2024",
                          "2024-02-29x", "", "2024-13-01", "2024-00-10"}) {
    const Outcome outcome = RunIn(fake, "request-code", {bad});
    EXPECT_EQ(outcome.status, kExitUsage) << bad;
    EXPECT_EQ(outcome.out, "") << bad;
    EXPECT_NE(outcome.err.find("YYYY-MM-DD"), std::string::npos) << bad;
  }
}

TEST(LauncherCommands, RequestLeavesTodaysCodeAndThePath) {
  FakePlatform fake;
  fake.today = Date{2027, 6, 9};
  EXPECT_EQ(RunIn(fake, "request", {}).status, 0);
  EXPECT_EQ(fake.RegData(kKey, "OPE"), RequestCode(fake.today) + '\0');
  EXPECT_FALSE(fake.HasRegValue(kKey, "Pat"));
  EXPECT_EQ(RunIn(fake, "request", {"--db", "N:\\net\\a b.mdb"}).status, 0);
  EXPECT_EQ(fake.RegData(kKey, "Pat"), std::string("N:\\net\\a b.mdb") + '\0');
  EXPECT_EQ(RunIn(fake, "request", {"extra"}).status, kExitUsage);
  EXPECT_EQ(RunIn(fake, "request", {"--db"}).status, kExitUsage);
}

}  // namespace
}  // namespace zelmora::admin
