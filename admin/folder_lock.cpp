#include "admin/folder_lock.h"

#include <vector>

#include "admin/folder_files.h"
#include "common/failure.h"
#include "common/retry.h"
#include "platform/paths.h"

namespace zelmora::admin {
namespace {

bool HeldByAnother(uint32_t error) {
  return error == kErrorLockViolation || error == kErrorSharingViolation;
}

// Why a lock file cannot be taken when no other run holds it.
std::string WhyNotTaken(uint32_t error) {
  switch (error) {
    case kErrorAccessDenied:
      return ": this account may not make or write it (where another account "
             "made it, let this one write it, or remove it: an empty lock file "
             "is made anew)";
    case kErrorNotSupported:
      return ": the file system there does not lock files";
    case kErrorFileNotFound:
    case kErrorPathNotFound:
      return ": NETFOLDER is not there";
    default:
      return "";
  }
}

class FolderLocks : public Lock {
 public:
  std::vector<std::unique_ptr<Lock>> held;
};

// Takes the lock file `name`, waiting while another run holds it until
// `wait_ms` after `began` (the clock's reading when the folder's first
// lock was tried).
std::unique_ptr<Lock> Take(Platform& platform, const std::string& folder,
                           const std::string& name, const std::string& holder,
                           uint32_t wait_ms, uint64_t began) {
  const std::string path = PathInFolder(folder, name);
  RequireFileOrNothing(platform, path, name);
  const uint64_t spent = platform.clock().Milliseconds() - began;
  std::unique_ptr<Lock> lock;
  uint32_t error = 0;
  RetryWithin(platform, spent >= wait_ms ? 0 : wait_ms - spent, [&] {
    lock = platform.files().LockFile(path, &error);
    return lock || !HeldByAnother(error);
  });
  if (lock) return lock;
  if (!HeldByAnother(error)) {
    throw Failure(
        error, WithError("cannot take the lock file " + name + " in NETFOLDER",
                         error) +
                   WhyNotTaken(error) + "; nothing was changed");
  }
  throw Failure(error,
                "another administrator's publish, rollback, close or open is "
                "at work in NETFOLDER (it holds " +
                    holder + ") and did not end within " +
                    std::to_string(wait_ms / 1000) + " s; nothing was changed");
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
  const uint64_t began = platform.clock().Milliseconds();
  locks->held.push_back(
      Take(platform, folder, kFolderLockName, kFolderLockName, wait_ms, began));
  const std::string earlier = PathInFolder(folder, kEarlierFolderLockName);
  RequireFileOrNothing(platform, earlier, kEarlierFolderLockName);
  if (Exists(platform, earlier)) {
    locks->held.push_back(Take(platform, folder, kEarlierFolderLockName,
                               std::string(kEarlierFolderLockName) +
                                   ", the lock of an earlier release's tool",
                               wait_ms, began));
  }
  RemoveEarlierWorkingFiles(platform, folder);
  return locks;
}

}  // namespace zelmora::admin
