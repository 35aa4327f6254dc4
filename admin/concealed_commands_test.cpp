#include <gtest/gtest.h>

#include "admin/command_runner_for_tests.h"
#include "platform/fake_platform.h"

namespace zelmora::admin {
namespace {

using Outcome = CommandOutcome;

Outcome RunCommand(const std::string& name, std::vector<std::string> args) {
  FakePlatform fake;
  args.insert(args.begin(), name);
  return admin::RunCommand(fake, args);
}

TEST(ConcealedCommands, MaskThenUnmaskGivesTheTextBackInUtf8) {
  const std::string text = "مستخدم 1";
  const Outcome masked =
      RunCommand("mask", {"--key", "4096", "--filler", "2", text});
  ASSERT_EQ(masked.status, 0) << masked.err;
  const std::string hex = masked.out.substr(0, masked.out.size() - 1);
  EXPECT_EQ(hex.size(), 2 * (8 + 2));  // 8 code page 1256 bytes + filler
  const Outcome plain =
      RunCommand("unmask", {"--key", "4096", "--filler", "2", hex});
  EXPECT_EQ(plain.status, 0);
  EXPECT_EQ(plain.out, text + "\n");
}

TEST(ConcealedCommands, UnshiftPrintsThePlainForm) {
  // Stored reversed and raised: 'B' (0x42) + 3*2, then 'A' (0x41) + 3*1.
  const Outcome plain = RunCommand("unshift", {"--multiple", "3", "4844"});
  EXPECT_EQ(plain.status, 0);
  EXPECT_EQ(plain.out, "AB\n");
}

TEST(ConcealedCommands, BadInputIsOneLineOnStderrAndStatusTwo) {
  const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
      {"unmask", {"--key", "1234", "--filler", "0", "ABC"}},   // odd length
      {"unmask", {"--key", "1234", "--filler", "0", "ZZ"}},    // not hex
      {"unmask", {"--key", "1234", "--filler", "3", "ABCD"}},  // too short
      {"unmask", {"--key", "123", "--filler", "0", "AB"}},     // short key
      {"mask", {"--key", "12a4", "--filler", "0", "x"}},       // key not digits
      {"mask", {"--key", "1234", "--filler", "-1", "x"}},      // filler < 0
      {"unshift", {"--multiple", "x", "AB"}},                  // not a number
      {"mask", {"--key", "1234", "x"}},                        // missing option
  };
  for (const auto& [name, args] : cases) {
    const Outcome outcome = RunCommand(name, args);
    EXPECT_EQ(outcome.status, 2) << name << ' ' << args.back();
    EXPECT_TRUE(outcome.out.empty());
    EXPECT_EQ(std::count(outcome.err.begin(), outcome.err.end(), '\n'), 1);
  }
}

}  // namespace
}  // namespace zelmora::admin
