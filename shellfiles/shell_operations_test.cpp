#include "shellfiles/shell_operations.h"

#include <gtest/gtest.h>

#include "platform/fake_platform.h"

namespace zelmora {
namespace {

TEST(ShellOperations, FillTheRecordForEachFunction) {
  FakePlatform fake;
  std::vector<ShellOperation> seen;
  fake.shell = [&](const ShellOperation& op) {
    seen.push_back(op);
    return ShellOutcome{7, true};
  };
  bool aborted = false;
  EXPECT_EQ(ShellMove(fake, "a", "b"), 7);
  EXPECT_EQ(ShellCopy(fake, "a", "b", &aborted), 7);
  EXPECT_TRUE(aborted);
  EXPECT_EQ(ShellDelete(fake, "a"), 7);
  EXPECT_EQ(ShellRename(fake, "a", "b"), 7);
  ASSERT_EQ(seen.size(), 4u);
  const uint32_t functions[] = {1, 2, 3, 4};
  for (size_t i = 0; i < seen.size(); ++i) {
    EXPECT_EQ(seen[i].function, functions[i]);
    EXPECT_EQ(seen[i].flags, 0x40);
    EXPECT_EQ(seen[i].from, "a");
    EXPECT_EQ(seen[i].has_to, functions[i] != 3);
  }
}

}  // namespace
}  // namespace zelmora
