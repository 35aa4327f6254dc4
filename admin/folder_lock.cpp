#include "admin/folder_lock.h"

#include "admin/folder_files.h"
#include "common/failure.h"
#include "platform/paths.h"

namespace zelmora::admin {
namespace {

constexpr uint32_t kRetryStepMs = 100;

bool HeldByAnother(uint32_t error) {
  return error == kErrorLockViolation || error == kErrorSharingViolation;
}

}  // namespace

std::unique_ptr<Lock> LockFolder(Platform& platform, const std::string& folder,
                                 uint32_t wait_ms) {
  const std::string path = PathInFolder(folder, kFolderLockName);
  RequireFileOrNothing(platform, path, kFolderLockName);
  for (uint32_t waited = 0;; waited += kRetryStepMs) {
    uint32_t error = 0;
    std::unique_ptr<Lock> lock = platform.files().LockFile(path, &error);
    if (lock) return lock;
    if (!HeldByAnother(error)) {
      throw Failure(error, WithError(std::string("cannot take the lock file ") +
                                         kFolderLockName + " in NETFOLDER",
                                     error) +
                               "; nothing was changed");
    }
    if (waited >= wait_ms) {
      throw Failure(error,
                    "another administrator's publish, rollback, close "
                    "or open is at work in NETFOLDER (it holds " +
                        std::string(kFolderLockName) +
                        ") and did not "
                        "end within " +
                        std::to_string(wait_ms / 1000) +
                        " s; nothing was changed");
    }
    platform.clock().Sleep(kRetryStepMs);
  }
}

}  // namespace zelmora::admin
