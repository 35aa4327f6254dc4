#include "startrecord/fleet.h"

#include <algorithm>
#include <map>
#include <tuple>

#include "common/calendar.h"
#include "common/text.h"
#include "common/whole_file.h"
#include "startrecord/record_error.h"
#include "startrecord/record_file_name.h"

namespace zelmora {
namespace {

// Clocks of a network disagree by minutes, time zones by hours.
constexpr int64_t kMostAheadSeconds = 86400;

bool Failing(StartOutcome outcome) {
  return outcome == StartOutcome::kM1 || outcome == StartOutcome::kM2 ||
         outcome == StartOutcome::kM3 || outcome == StartOutcome::kFailed;
}

// 0 failing, 1 behind, 2 stale, 3 the rest.
int AttentionRank(const FleetWorkstation& workstation) {
  if (workstation.failing) return 0;
  if (workstation.behind) return 1;
  if (workstation.stale) return 2;
  return 3;
}

// Windows names one computer or account whatever the letter case.
std::pair<std::string, std::string> Who(const StartRecord& record) {
  return {AsciiUpper(record.computer), AsciiUpper(record.user)};
}

}  // namespace

RecordRead ReadRecordFile(Platform& platform, const std::string& path,
                          const std::string& file_name) {
  RecordRead read;
  read.file_name = file_name;
  std::string bytes;
  read.readable =
      ReadWholeFile(platform, path, kMaxStartRecordBytes, &bytes) == 0 &&
      ParseStartRecord(bytes, &read.record);
  read.record.error = RecordErrorNow(read.record);
  return read;
}

FleetView BuildFleetView(const std::vector<RecordRead>& reads,
                         const std::optional<double>& master_version,
                         const LocalTime& now, int stale_days) {
  FleetView view;
  // A copy of a record (renamed by hand, or left from a folder restored)
  // names the same workstation: the latest start counts.
  std::map<std::pair<std::string, std::string>, const StartRecord*> latest;
  const int64_t now_seconds = UtcSeconds(now);
  for (const RecordRead& read : reads) {
    // Anyone who can start the application can write a record: one in
    // another workstation's file, or from beyond tomorrow (which would
    // stay the latest for good), is not taken.
    if (!read.readable ||
        !RecordFileNameFits(read.file_name, read.record.computer,
                            read.record.user) ||
        UtcSeconds(read.record.time) > now_seconds + kMostAheadSeconds) {
      view.unreadable.push_back(read.file_name);
      continue;
    }
    const StartRecord*& kept = latest[Who(read.record)];
    if (!kept || UtcSeconds(read.record.time) > UtcSeconds(kept->time)) {
      kept = &read.record;
    }
  }
  std::sort(view.unreadable.begin(), view.unreadable.end());

  const int64_t stale_seconds = int64_t{stale_days} * 86400;
  for (const auto& entry : latest) {
    FleetWorkstation workstation;
    workstation.record = *entry.second;
    const StartRecord& record = workstation.record;
    workstation.failing = Failing(record.outcome);
    workstation.stale = now_seconds - UtcSeconds(record.time) > stale_seconds;
    if (master_version && record.local_after) {
      workstation.behind = *record.local_after < *master_version;
      if (*record.local_after == *master_version) ++view.on_master;
      if (*record.local_after > *master_version) ++view.ahead;
    }
    view.behind += workstation.behind;
    view.failing += workstation.failing;
    view.stale += workstation.stale;
    view.workstations.push_back(workstation);
  }
  std::stable_sort(view.workstations.begin(), view.workstations.end(),
                   [](const FleetWorkstation& a, const FleetWorkstation& b) {
                     return std::make_tuple(AttentionRank(a), Who(a.record)) <
                            std::make_tuple(AttentionRank(b), Who(b.record));
                   });
  return view;
}

}  // namespace zelmora
