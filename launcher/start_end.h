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

#include <memory>
#include <optional>
#include <string>

#include "platform/platform.h"
#include "shareguard/bounded_share.h"
#include "startrecord/start_record.h"

namespace zelmora {

// How long a start may spend on its record, from the moment it ends.
inline constexpr uint32_t kRecordBoundMs = 2000;

// What the version check found, for the record.
struct VersionCheckFacts {
  double local_before = 0;
  double local_after = 0;
  double network = 0;
  bool replaced = false;
  std::string error;  // the report's "Error = " text
};

// The report's and the record's reason when the start gave up on the share.
inline constexpr char kShareSilentError[] =
    "the network folder took longer than the 5 seconds a start gives it (the "
    "file server or the network is down or too slow); this start went on "
    "without it";

class StartEnd {
 public:
  // Created first thing: the start's duration counts from here. `share`,
  // when given, tells whether the start gave up on the network folder.
  explicit StartEnd(Platform& platform, const BoundedShare* share = nullptr);

  // True once the start has given up on the network folder.
  bool share_given_up() const { return share_ && share_->given_up(); }

  void SetVersions(const VersionCheckFacts& facts);
  // The error text of the record, replacing any before.
  void SetError(const std::string& error);
  // Keeps `lock` until the process ends: a call on the share given up on
  // may still be writing what it guards.
  void HoldUntilEnd(std::unique_ptr<Lock> lock);

  // Writes the record (within the bound) and ends the process: with 1 for
  // a failure of the strict phase, otherwise 0.
  [[noreturn]] void Finish(StartOutcome outcome);
  // The strict phase's failure, after its report was closed.
  [[noreturn]] void Failed(long number, const std::string& description);

 private:
  void WriteRecord(StartOutcome outcome, uint64_t ended_ms);

  Platform& platform_;
  const BoundedShare* share_;
  uint64_t started_ms_;
  std::optional<VersionCheckFacts> versions_;
  std::string error_;
  std::unique_ptr<Lock> held_;
};

}  // namespace zelmora
