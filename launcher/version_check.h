// The pieces of the version check (steps 4 to 6 of the start,
// start_steps.h): the engine set up, both copies' versions read, the
// update's notice.
#pragma once

#include <string>

#include "common/absorbing.h"
#include "engine/db_engine.h"
#include "launcher/local_copy_update.h"
#include "launcher/version_record.h"
#include "platform/platform.h"

namespace zelmora {

struct VersionReading {
  VersionRecord local;
  VersionRecord network;
  bool local_read = false;  // false: missing, damaged, no "msysver"...
  bool network_read = false;
  // The network copy's length and time, taken before its version was read,
  // and that version: an update installs only that file.
  NetworkCopySeen network_seen;
  // Another program holds the local copy, or another start of this
  // workstation is reading or replacing it: the start ends with "another
  // copy is running", and the network copy is not read.
  bool local_in_use = false;
  bool another_start = false;
  bool UpdateDue() const {
    return !local_in_use && network.number > local.number;
  }
};

// The engine set up as a start sets it up, failures absorbed.
void SetUpEngine(Platform& platform, engine::DbEngine& dao,
                 Absorbing& absorbing);

// Opens and reads both copies the way a start does; a copy that cannot be
// read counts as version 0 and its failure stays in `absorbing`.
// `another_start`: another start of this workstation holds the local
// copy's lock (LockLocalCopy), so the local copy counts as in use.
VersionReading ReadVersions(Platform& platform, engine::DbEngine& dao,
                            const UpdatePaths& paths, bool another_start,
                            Absorbing& absorbing);

// The notice shown before the update.
std::string UpdateNotice(Platform& platform, const VersionRecord& local,
                         const VersionRecord& network);
// "ver_date" rendered the way the system shows a variant.
std::string VersionDateText(Platform& platform, const engine::Value& value);

}  // namespace zelmora
