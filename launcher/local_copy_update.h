// Replaces the local copy with the network copy without ever leaving the
// workstation without one: the new file is fetched beside the old one while
// the network copy is kept from changing, checked (against the digest the
// master was published with, when it was), written to the disk, and
// swapped in with one replacing rename that is itself on the disk when it
// returns. After a power cut the local copy is the old one or the new one,
// whole; a share that hands out a wrong byte leaves the old one.
#pragma once

#include <memory>
#include <string>

#include "engine/db_engine.h"
#include "platform/platform.h"

namespace zelmora {

struct UpdatePaths {
  std::string network;  // the network copy
  std::string local;    // the local copy; the new file is fetched to local_"
};

// What the start saw of the network copy: its length and last-write time,
// taken before its version was read, and that version.
struct NetworkCopySeen {
  uint32_t stamp_error = 0;  // non-zero when the stamp could not be read
  FileStamp stamp;
  double version = 0;
};

// Keeps the other starts of this workstation away from the local copy while
// one start reads and replaces it. Null when another start holds it
// (`*error` = kErrorLockViolation) or the system refused (its error).
std::unique_ptr<Lock> LockLocalCopy(Platform& platform,
                                    const std::string& local_path,
                                    uint32_t* error);

// Removes what an update left beside the local copy when it could not
// finish (the shell still held the file when the network folder stopped
// answering, or the start was ended); false when it stays. Only a start
// that holds LockLocalCopy may call it: another start may be fetching.
bool RemoveLeftover(Platform& platform, const UpdatePaths& paths);

// Raises the Failure by which UpdateLocalCopy would refuse the network copy
// seen for what the digest file beside it says (launcher/update_digest.h),
// so that a start can go on with its local copy without announcing an
// update it will not make. The update reads the digest file again while it
// holds the master.
void CheckPublished(Platform& platform, const std::string& network,
                    const NetworkCopySeen& seen);

// Returns when the local copy has been replaced. Raises Failure (the old
// local copy untouched, no partial file left) when any step fails:
// a leftover that cannot be removed; a network copy that another program
// holds open for writing, or that is no longer what was seen (its length or
// last-write time changed); a digest file beside it that cannot be read,
// reads as damaged or names no entry for it; a refused, cancelled or short
// copy; a copy whose version is not the one seen; a copy that differs from the
// digest the master was published with; a copy that cannot be written to the
// disk; a failed replace.
void UpdateLocalCopy(Platform& platform, engine::DbEngine& engine,
                     const UpdatePaths& paths, const NetworkCopySeen& seen);

}  // namespace zelmora
