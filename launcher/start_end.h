// How every start ends: the one place that writes the start's record into
// the network folder's "starts" folder, when the administrator created
// one, and then ends the process. It is called after Access has been
// started or the last message box has been closed, so the record never
// delays or changes what the start did.
//
// The record is written on a worker and waited for at most what is left of
// kRecordBoundMs; without a "starts" folder nothing is attempted beyond
// looking for it. A folder that is missing, is not a folder or cannot be
// written, a full disk, names that make no file name: no record, silently.
#pragma once

#include <string>

#include "launcher/start_steps.h"
#include "platform/platform.h"
#include "shareguard/bounded_share.h"
#include "startrecord/start_record.h"

namespace zelmora {

// How long a start may spend on its record, from the moment it ends.
inline constexpr uint32_t kRecordBoundMs = 2000;

// The report's and the record's reason when the start gave up on the share.
inline constexpr char kShareSilentError[] =
    "the network folder did not answer within 5 seconds (the file server or "
    "the network is down); this start went on without it";

class StartEnd {
 public:
  // Created first thing: the start's duration counts from here.
  explicit StartEnd(Platform& platform);

  // Writes the record of what the start's steps met and decided (within
  // the bound) and ends the process: with 1 for a failure of steps 2 to 6,
  // otherwise 0. `share` is the network folder as the steps met it: the
  // record is written beside the master through its unbounded platform,
  // or counted on the workstation when the start gave up on it.
  [[noreturn]] void Finish(const StartSeen& seen, const BoundedShare& share);

 private:
  void WriteRecord(const StartSeen& seen, const BoundedShare& share,
                   uint64_t ended_ms);

  Platform& platform_;
  uint64_t started_ms_;
};

}  // namespace zelmora
