#include "engine/engine_failure.h"

#include <gtest/gtest.h>

#include <set>

namespace zelmora::engine {
namespace {

TEST(EngineFailureTest, NamesItsSubjectUnlessItHoldsASecret) {
  Secrets secrets;
  secrets.Set({"C:\\WINDOWS\\system32\\Secret.mdw", "Secret.mdw", "boss", "",
               "hunter2"});
  const Failure plain =
      MakeFailure(kFileNotFound, "C:\\a\\zelmora.mde", secrets);
  EXPECT_EQ(plain.number(), kFileNotFound);
  EXPECT_NE(plain.description().find("C:\\a\\zelmora.mde"), std::string::npos);
  for (const char* subject :
       {"c:\\windows\\system32\\SECRET.MDW", "D:\\copy\\secret.mdw",
        "C:\\Users\\BOSS\\x.mdb", "hunter2.mdb"}) {
    const Failure hidden = MakeFailure(kFileInUse, subject, secrets);
    EXPECT_EQ(hidden.number(), kFileInUse);
    EXPECT_EQ(hidden.description(),
              "Could not use the file; file already in use.");
  }
}

TEST(EngineFailureTest, EveryNumberHasItsOwnDescription) {
  const long numbers[] = {
      kInvalidArgument, kNoCurrentRecord, kFileNotFound, kWorkgroupUnavailable,
      kDiskError,       kInvalidPath,     kFileInUse,    kCannotOpen,
      kTableNotFound,   kItemNotFound,    kBadFormat,    kObjectClosed};
  std::set<std::string> seen;
  for (long number : numbers) {
    const std::string text = MakeFailure(number, "x").description();
    EXPECT_FALSE(text.empty());
    EXPECT_TRUE(seen.insert(text).second) << number;
  }
}

}  // namespace
}  // namespace zelmora::engine
