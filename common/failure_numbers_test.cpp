#include "common/failure_numbers.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "common/failure.h"

namespace zelmora {
namespace {

// Each number means one thing next to those the program passes on: not a
// Windows error code (below 65,536, and none has bit 29), not Jet's, DAO's
// or Access's (below 65,536), not a failing HRESULT (bit 31).
TEST(FailureNumbers, OwnNumbersAreOursAloneAndSayWhatTheyMean) {
  std::set<long> seen;
  for (size_t i = 0; i < kOwnFailureCount; ++i) {
    const OwnFailureEntry& entry = kOwnFailures[i];
    const auto bits = static_cast<unsigned long>(entry.number);
    SCOPED_TRACE(entry.number);
    EXPECT_EQ(bits & 0xE0000000ul, 0x20000000ul);
    EXPECT_TRUE(seen.insert(entry.number).second) << "twice";
    ASSERT_NE(entry.text, nullptr);
    EXPECT_FALSE(std::string(entry.text).empty());
    EXPECT_EQ(OwnFailureText(entry.number), entry.text);
  }
  for (long theirs : {0L, 5L, 87L, 1223L, 3001L, 3045L, 65535L}) {
    EXPECT_EQ(OwnFailureText(theirs), nullptr) << theirs;
  }
  EXPECT_EQ(WithError("cannot fetch", kCopyIncomplete),
            "cannot fetch (error 600000202: the copy of the new version is "
            "missing or incomplete)");
}

}  // namespace
}  // namespace zelmora
