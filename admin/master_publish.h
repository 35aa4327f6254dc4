// Installing a new master copy of the database in the network folder, and
// putting the previous one back, so that no start ever reads a master that
// is half written, missing or of an unknown version.
//
// The new master is written under a working name in the folder, flushed and
// checked (length and "msysver" version), then takes the name "zelmora.mde"
// in one replacing rename. Before that rename the old master gets a second
// name (a hard link, or a copy where the file system has none), which then
// becomes "zelmora.mde.previous": "zelmora.mde" itself is there at every
// moment. Starts hold the master open while they read it, which blocks the
// rename, so the rename is retried for a bounded time.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "admin/in_use_wait.h"
#include "digest/digest_file.h"
#include "launcher/start_places.h"
#include "platform/paths.h"
#include "platform/platform.h"

namespace zelmora::admin {

inline constexpr char kPreviousName[] = "zelmora.mde.previous";
// Working names, made anew by the run that holds the folder's lock; a
// leftover of a run that was killed is removed by the next run. DFS
// Replication's default file filter (~*, *.bak, *.tmp) leaves them out: a
// replica receives a master only once it has its name.
inline constexpr char kIncomingName[] = "zelmora.mde.tmp";
inline constexpr char kPreviousIncomingName[] = "zelmora.mde.previous.tmp";

struct PublishSettings {
  // Publish even when the version is not greater than the master's.
  bool force = false;
  // How long a master held open by starts is waited for.
  uint32_t wait_ms = kDefaultWaitMs;
  // Called as the copy goes on: bytes copied of the total.
  std::function<void(uint64_t done, uint64_t total)> progress;
};

struct MasterChange {
  bool had_master = false;
  bool old_readable = false;
  double old_version = 0;  // 0 when there was none or it was unreadable
  double new_version = 0;
  bool previous_kept = false;  // the old master is zelmora.mde.previous
  // The master put back had no digest entry: its digest was read from the
  // folder and written into the digest file.
  bool digest_taken = false;
};

// Puts a copy of `new_file` in place as the master of `folder`. Raises
// Failure, with `folder` as it was, when `new_file` is not a readable
// database with "msysver", when its version is not greater than the
// master's (unless forced), when the master stays in use, or when any step
// fails.
MasterChange PublishMaster(Platform& platform, const std::string& new_file,
                           const std::string& folder,
                           const PublishSettings& settings);

// Makes "zelmora.mde.previous" the master again, the same way; the master
// it replaces becomes "zelmora.mde.previous", so a second rollback undoes
// the first. A master put back that has no digest entry (copied by hand,
// or published before the tool wrote digests) is read back and given one.
// `settings.force` plays no part.
MasterChange RollbackMaster(Platform& platform, const std::string& folder,
                            const PublishSettings& settings);

// What `verify` found of the master in a network folder.
struct MasterVerification {
  double version = 0;
  // kFound: the master was published with a digest, then `matches` tells
  // whether its bytes, read back from where they are kept, still give it.
  PublishedDigest::State digest_state = PublishedDigest::State::kNoFile;
  bool matches = false;
  // kNoEntry: what the digest file names instead, as read (its `missing`
  // tells why).
  PublishedDigest published;
};

// Reads the master of `folder` whole, past this machine's cache and with
// writers kept out, and compares it with the digest it was published with.
// Raises Failure when it cannot be read, or changes meanwhile.
MasterVerification VerifyMaster(Platform& platform, const std::string& folder);

}  // namespace zelmora::admin
