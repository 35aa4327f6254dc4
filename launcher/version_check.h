// Compares the local and network copies' versions, updates the local copy
// and builds the diagnostic report.
#pragma once

#include <string>

#include "common/absorbing.h"
#include "engine/db_engine.h"
#include "launcher/local_copy_update.h"
#include "launcher/version_record.h"
#include "platform/platform.h"

namespace zelmora {

// The database's file name: the local copy, the network copy, and the
// master the administrator publishes.
inline constexpr char kDatabaseName[] = "zelmora.mde";

class StartEnd;
struct VersionCheckFacts;

// Steps 4 to 6 of the start. Hands back what it found for the start's
// record. When another copy of the system is running it shows M5 and ends
// the start through `ending`.
VersionCheckFacts CheckVer(Platform& platform, StartEnd& ending);

// The folder of the network copy: "pat" up to and including its last
// backslash; "" when "pat" is missing or holds no backslash.
std::string NetFolder(Platform& platform);
// The same of a given "pat".
std::string NetFolderOf(const std::string& pat);

// The pieces of the check, shared with what support's status reports, so
// that it tells what a start decides.

// The copies a start compares: "zelmora.mde" in the folder of "pat" (the
// bare name when "pat" holds no backslash) and in `app_folder`, which ends
// with a backslash.
UpdatePaths VersionPaths(Platform& platform, const std::string& app_folder);
// The same with a given "pat" (the one a user's first start writes).
UpdatePaths VersionPathsFor(const std::string& pat,
                            const std::string& app_folder);

// The engine set up as a start sets it up, failures absorbed.
void SetUpEngine(Platform& platform, engine::DbEngine& dao,
                 Absorbing& absorbing);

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
