// A start's steps, 0 to 8 as the README numbers them, in their order: the
// one place that says what a start does and when.
//
// `zelmora.exe` runs them on the machine (startup.cpp). Status's
// prediction runs the same steps dry (next_start.cpp), as a build tool's
// dry run reuses its builder with a runner that does nothing: on a
// platform that reads from the machine and keeps the registry's changes,
// message boxes and started programs to itself (platform/dry_run.h), and
// with a run whose changes of files are probed or assumed. Whatever a step
// changes goes through one of the two.
#pragma once

#include <optional>
#include <string>

#include "engine/db_engine.h"
#include "launcher/closure_check.h"
#include "launcher/find_access.h"
#include "launcher/local_copy_update.h"
#include "launcher/start_places.h"
#include "launcher/version_check.h"
#include "platform/platform.h"
#include "shareguard/bounded_share.h"
#include "startrecord/start_outcome.h"

namespace zelmora {

// What steps 4 to 6 found and did.
struct VersionCheck {
  VersionReading versions;
  // Why a newer network copy is not installed: the digest file beside it
  // does not let it (launcher/update_digest.h); "" when it is, or none is
  // due.
  std::string held_back;
  bool replaced = false;
  std::string error;  // the report's "Error = " text
};

// What the steps met and decided, for the start's record and for status.
// A step's facts are set once the step is reached.
struct StartSeen {
  int reached = 0;  // the last step begun, up to 7
  StartPlaces places;
  ClosureCheck closure;
  std::string system_folder;
  std::optional<bool> workgroup_found;
  std::optional<AccessLocation> access;
  std::optional<VersionCheck> versions;
  // The failure of steps 2 to 6 that ended the start: its number and its
  // description as it may leave the process.
  struct Failed {
    long number = 0;
    std::string description;
  };
  std::optional<Failed> failure;
  std::string started_database;  // the database Access is started on
  StartOutcome outcome = StartOutcome::kStarted;
  // The record's error: the report's "Error = " text, or the failure.
  std::string error;
};

// How the steps meet the world.
class StartRun {
 public:
  virtual ~StartRun() = default;

  // What the steps read and change through.
  virtual Platform& platform() = 0;
  // Step 3: restores the workgroup file's header (Undo18); raises its
  // Failure.
  virtual void RestoreHeader(Platform& platform, const std::string& path) = 0;
  // Step 4: removes what an update left beside the local copy, when it
  // can (local_copy_update.h's RemoveLeftover).
  virtual void RemoveLeftover(Platform& platform,
                              const UpdatePaths& copies) = 0;
  // Step 5: replaces the local copy (local_copy_update.h); raises Failure.
  virtual void UpdateLocalCopy(Platform& platform, engine::DbEngine& engine,
                               const UpdatePaths& copies,
                               const NetworkCopySeen& seen) = 0;
  // Step 8: the start's end, once its outcome is decided; `share` is the
  // network folder as the steps met it. A start on the machine never
  // returns from it.
  virtual void End(const StartSeen& seen, BoundedShare& share) = 0;

  // True once the start has given up on the network folder.
  bool share_given_up() const { return share_ && share_->given_up(); }

 private:
  friend void RunStart(StartRun& run);
  const BoundedShare* share_ = nullptr;
};

// Steps 0 to 8, ending with `run.End`.
void RunStart(StartRun& run);

// Steps 4 to 6 by themselves, as RunStart runs them. When another copy of
// the system is running (`versions.local_in_use`) they read no further, and
// the start ends with M5.
VersionCheck CheckVer(StartRun& run, Platform& platform,
                      const StartPlaces& places);

}  // namespace zelmora
