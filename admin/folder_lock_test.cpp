// The folder's lock on the in-memory platform: how long a held lock is
// waited for, and what a lock that cannot be taken for another reason says.
// The host tool against the Windows tool's lock: tests/host/.
#include "admin/folder_lock.h"

#include <gtest/gtest.h>

#include "common/failure.h"
#include "platform/fake_platform.h"
#include "platform/paths.h"

namespace zelmora::admin {
namespace {

const char kFolder[] = "N:\\net";

// The lock's message, or "" when it was taken.
std::string LockRefusal(FakePlatform& fake, uint32_t wait_ms) {
  try {
    LockFolder(fake, kFolder, wait_ms);
  } catch (const Failure& failure) {
    return failure.description();
  }
  return "";
}

// On a share that answers slowly each try takes time of its own: --wait is
// the time spent, tries and pauses together.
TEST(FolderLock, TheWaitCountsTheTriesOnASlowShare) {
  FakePlatform fake;
  fake.AddDirectory(kFolder);
  fake.held_locks.insert(PathInFolder(kFolder, kFolderLockName));
  int tries = 0;
  fake.fault = [&](FakeOperation operation, const std::string&) {
    if (operation == FakeOperation::kLock) {
      ++tries;
      fake.clock_ms += 700;
    }
    return 0u;
  };
  const uint64_t began = fake.clock_ms;
  EXPECT_NE(LockRefusal(fake, 2000)
                .find("another administrator's publish, "
                      "rollback, close or open is at work "
                      "in NETFOLDER"),
            std::string::npos);
  EXPECT_EQ(tries, 3);
  EXPECT_GE(fake.clock_ms - began, 2000u);
  EXPECT_LT(fake.clock_ms - began, 2000u + 700 + 50);
}

// No other run holds it: the line says why, blames no administrator and
// waits for nobody.
TEST(FolderLock, ALockThatCannotBeTakenSaysWhy) {
  const struct {
    uint32_t error;
    const char* says;
  } cases[] = {
      {kErrorAccessDenied,
       "cannot take the lock file ~zelmora-admin.lock in NETFOLDER (error 5): "
       "this account may not make or write it (where another account made "
       "it, let this one write it, or remove it: an empty lock file is made "
       "anew); nothing was changed"},
      {kErrorWriteProtect,
       "cannot take the lock file ~zelmora-admin.lock in NETFOLDER (error 19: "
       "the disk or the share is read-only); nothing was changed"},
      {kErrorNotSupported,
       "cannot take the lock file ~zelmora-admin.lock in NETFOLDER (error 50): "
       "the file system there does not lock files; nothing was changed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    FakePlatform fake;
    fake.AddDirectory(kFolder);
    fake.fault = [&](FakeOperation operation, const std::string&) {
      return operation == FakeOperation::kLock ? c.error : 0u;
    };
    EXPECT_EQ(LockRefusal(fake, 30000), c.says);
    EXPECT_EQ(fake.slept_ms, 0u);
  }
}

}  // namespace
}  // namespace zelmora::admin
