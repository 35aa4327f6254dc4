// One administrator at a time per network folder: publish, rollback, close
// and open each hold the folder's lock file while they change the folder,
// so that no run takes another's working files for leftovers, or replaces
// what another has just put in place.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/platform.h"

namespace zelmora::admin {

// Beside the master; it stays there, empty, between runs.
inline constexpr char kFolderLockName[] = "zelmora-admin.lock";

// Takes the lock of `folder`, waiting up to `wait_ms` for a run that holds
// it. Raises Failure, changing nothing, when it stays held or cannot be
// taken. The system lets it go when the process ends, however it ends.
std::unique_ptr<Lock> LockFolder(Platform& platform, const std::string& folder,
                                 uint32_t wait_ms);

}  // namespace zelmora::admin
