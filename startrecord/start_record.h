// The start record: what one start of the launcher did, written by the
// launcher into the network folder's "starts" folder, one file per
// workstation and Windows user, and read back by `zelmora-admin fleet`.
//
// UTF-8 text, CR LF line ends, readable in Notepad:
//
//   zelmora start record 1
//   computer=PC-07
//   user=ahmad
//   time=2026-12-13 08:15:02 +03:00
//   launcher=1.0.0
//   local_before=3
//   local_after=4
//   network=4
//   outcome=updated
//   error=
//   brn=12
//   took_ms=412
//
// Versions are empty when the start did not get as far as reading them.
// A reader ignores names it does not know, so later launchers can add some.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/platform.h"
#include "startrecord/start_outcome.h"

namespace zelmora {

struct StartRecord {
  std::string computer;
  std::string user;  // the Windows user who started the launcher
  LocalTime time;    // when the start began; milliseconds are not kept
  std::string launcher_version;
  std::optional<double> local_before;
  std::optional<double> local_after;
  std::optional<double> network;
  StartOutcome outcome = StartOutcome::kStarted;
  std::string error;  // the report's "Error = " text, or the failure
  std::string brn;
  uint64_t took_ms = 0;
  // The starts of this workstation and user since its previous record that
  // could not reach the share (kept on the workstation meanwhile), and
  // when the latest of them began.
  uint64_t offline_starts = 0;
  std::optional<LocalTime> offline_last;
};

// Records are small; anything larger is not one.
inline constexpr size_t kMaxStartRecordBytes = 16 * 1024;

// The file's text. Values are made to fit: control characters become
// spaces, bytes that are not UTF-8 become U+FFFD, and each value is cut to
// its bound.
std::string FormatStartRecord(const StartRecord& record);

// False for anything that is not a whole, well-formed record of at most
// kMaxStartRecordBytes: a damaged, foreign, empty or huge file.
bool ParseStartRecord(const std::string& bytes, StartRecord* record);

// "2026-12-13 08:15:02 +03:00" and back; parsing is strict.
std::string RecordTimeText(const LocalTime& time);
bool ParseRecordTime(const std::string& text, LocalTime* time);

}  // namespace zelmora
