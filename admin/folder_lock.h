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

// Beside the master; it stays there, empty, between runs. DFS Replication's
// default file filter (~*, *.bak, *.tmp) leaves the name out: no replica
// receives the lock, and replication never holds it open against the next
// run.
inline constexpr char kFolderLockName[] = "~zelmora-admin.lock";
// The lock file of earlier releases, whose tools take only that one and
// leave it behind once they have run. Where it is there, a run holds it
// too, so that an earlier tool and this one never work on a folder at
// once; it is never made anew.
inline constexpr char kEarlierFolderLockName[] = "zelmora-admin.lock";

// What the publish, rollback and close of earlier releases wrote before
// renaming; this release's working names end in ".tmp".
inline constexpr const char* kEarlierWorkingNames[] = {
    "zelmora.mde.new",
    "zelmora.mde.previous.new",
    "zelmora.mde.digest.new",
    "zelmora.closed.new",
};

// Takes the lock of `folder`, waiting up to `wait_ms` by the clock (the
// tries on a slow share count) for a run that holds it. Raises Failure,
// changing nothing, when it stays held, or with the reason when it cannot be
// taken otherwise (a lock file this account may not write, a read-only
// share, no regular file). The system lets it go when the process ends,
// however it ends.
// Once it is held, the working files earlier releases' runs left (names
// that replicated) are removed.
std::unique_ptr<Lock> LockFolder(Platform& platform, const std::string& folder,
                                 uint32_t wait_ms);

}  // namespace zelmora::admin
