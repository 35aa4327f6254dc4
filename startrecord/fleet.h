// The fleet view: every workstation's last start, from the records in the
// "starts" folder, and what needs the administrator's attention.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "startrecord/start_record.h"

namespace zelmora {

// One file of the "starts" folder, read.
struct RecordRead {
  std::string file_name;
  bool readable = false;
  StartRecord record;
};

// Reads and parses one record file; never fails. Records come from every
// workstation's user: a damaged, foreign, empty or huge file is not
// readable, and a huge one is not read at all. The error reads with the
// failure numbers of now (record_error.h).
RecordRead ReadRecordFile(Platform& platform, const std::string& path,
                          const std::string& file_name);

struct FleetWorkstation {
  StartRecord record;
  bool behind = false;   // its local copy is older than the master
  bool failing = false;  // its last start ended at M1, M2, M3 or a failure
  bool stale = false;    // not started for the given number of days
};

struct FleetView {
  // Each computer and user once (its latest record), the ones that need
  // attention first: failing, then behind, then stale, then the others,
  // each group by computer and user.
  std::vector<FleetWorkstation> workstations;
  std::vector<std::string> unreadable;  // file names, sorted
  size_t on_master = 0;                 // local copy of the master's version
  size_t behind = 0;
  size_t ahead = 0;  // newer than the master (after a rollback)
  size_t failing = 0;
  size_t stale = 0;
};

// `master_version`: the master's version, when it could be read; `now`:
// the clock of the computer showing the view. A record whose names are not
// its file's, or whose time lies more than a day after `now`, counts as
// unreadable.
FleetView BuildFleetView(const std::vector<RecordRead>& reads,
                         const std::optional<double>& master_version,
                         const LocalTime& now, int stale_days);

}  // namespace zelmora
