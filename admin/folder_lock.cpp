#include "admin/folder_lock.h"

#include <vector>

#include "admin/folder_files.h"
#include "common/failure.h"
#include "platform/paths.h"

namespace zelmora::admin {
namespace {

constexpr uint32_t kRetryStepMs = 100;

bool HeldByAnother(uint32_t error) {
  return error == kErrorLockViolation || error == kErrorSharingViolation;
}

class FolderLocks : public Lock {
 public:
  std::vector<std::unique_ptr<Lock>> held;
};

// Takes the lock file `name`, waiting while another run holds it; `waited`
// counts the time spent on every lock of the folder.
std::unique_ptr<Lock> Take(Platform& platform, const std::string& folder,
                           const std::string& name, const std::string& holder,
                           uint32_t wait_ms, uint32_t* waited) {
  const std::string path = PathInFolder(folder, name);
  RequireFileOrNothing(platform, path, name);
  for (;; *waited += kRetryStepMs) {
    uint32_t error = 0;
    std::unique_ptr<Lock> lock = platform.files().LockFile(path, &error);
    if (lock) return lock;
    if (!HeldByAnother(error)) {
      throw Failure(error, WithError("cannot take the lock file " + name +
                                         " in NETFOLDER",
                                     error) +
                               "; nothing was changed");
    }
    if (*waited >= wait_ms) {
      throw Failure(error,
                    "another administrator's publish, rollback, close "
                    "or open is at work in NETFOLDER (it holds " +
                        holder + ") and did not end within " +
                        std::to_string(wait_ms / 1000) +
                        " s; nothing was changed");
    }
    platform.clock().Sleep(kRetryStepMs);
  }
}

// A leftover of an earlier release's run meets nothing this release makes:
// one that cannot go (or is no file of its own) stays.
void RemoveEarlierWorkingFiles(Platform& platform, const std::string& folder) {
  for (const char* name : kEarlierWorkingNames) {
    const std::string path = PathInFolder(folder, name);
    FileKind kind = FileKind::kOther;
    if (platform.files().GetFileKind(path, &kind) == 0 &&
        (kind == FileKind::kFile || kind == FileKind::kLink)) {
      RemoveIfThere(platform, path);
    }
  }
}

}  // namespace

std::unique_ptr<Lock> LockFolder(Platform& platform, const std::string& folder,
                                 uint32_t wait_ms) {
  auto locks = std::make_unique<FolderLocks>();
  uint32_t waited = 0;
  locks->held.push_back(Take(platform, folder, kFolderLockName, kFolderLockName,
                             wait_ms, &waited));
  const std::string earlier = PathInFolder(folder, kEarlierFolderLockName);
  RequireFileOrNothing(platform, earlier, kEarlierFolderLockName);
  if (Exists(platform, earlier)) {
    locks->held.push_back(Take(platform, folder, kEarlierFolderLockName,
                               std::string(kEarlierFolderLockName) +
                                   ", the lock of an earlier release's tool",
                               wait_ms, &waited));
  }
  RemoveEarlierWorkingFiles(platform, folder);
  return locks;
}

}  // namespace zelmora::admin
