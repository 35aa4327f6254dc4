#include "launcher/start_end.h"

#include "common/calendar.h"
#include "common/registry_text.h"
#include "common/whole_file.h"
#include "concealed/concealed_values.h"
#include "concealed/without_secrets.h"
#include "registry/reg_strings.h"
#include "startrecord/offline_starts.h"
#include "startrecord/record_file_name.h"

namespace zelmora {
namespace {

// The start's own time and names, as its record gives them.
void Complete(Platform& platform, StartRecord& record, uint64_t started_ms) {
  record.computer = platform.system().ComputerName();
  record.user = platform.system().WindowsUserName();
  record.time = EarlierBy(platform.clock().Now(),
                          platform.clock().Milliseconds() - started_ms);
  record.brn = GetRegString(platform, kMakerKey, "BRN");
  // Read by many: whatever a failure's text carried, no secret goes in.
  record.error = WithoutSecrets(platform, record.error);
}

OfflineStarts ReadOfflineStarts(Platform& platform, const std::string& path) {
  std::string bytes;
  if (ReadWholeFile(platform, path, kMaxOfflineStartsBytes, &bytes) != 0) {
    return {};
  }
  return ParseOfflineStarts(bytes);
}

// A start that gave up on the share counts itself on the workstation; the
// next start that reaches the share carries the count.
void KeepOffline(Platform& platform, const std::string& app_folder,
                 StartRecord record, uint64_t started_ms) {
  if (app_folder.empty()) return;
  Complete(platform, record, started_ms);
  const std::string path = app_folder + kOfflineStartsName;
  OfflineStarts starts = ReadOfflineStarts(platform, path);
  ++starts.count;
  starts.last = record.time;
  ReplaceWholeFile(platform, path, FormatOfflineStarts(starts),
                   kRecordWorkingSuffix, false);
}

// Runs on the worker: the start has ended and nothing waits for this but
// the bound. The "starts" folder is looked for first, and nothing else is
// attempted on the share without it.
void WriteRecordNow(Platform& platform, const std::string& net_folder,
                    const std::string& app_folder, StartRecord record,
                    uint64_t started_ms) {
  const std::string folder = net_folder + kStartsFolderName;
  const std::string offline =
      app_folder.empty() ? "" : app_folder + kOfflineStartsName;
  uint32_t attributes = 0;
  const uint32_t looked = platform.files().GetAttributes(folder, &attributes);
  if (looked != 0 || !(attributes & kAttrDirectory)) {
    // Records are off: there is nobody to tell of the offline starts.
    const bool off = looked == 0 || looked == kErrorFileNotFound ||
                     looked == kErrorPathNotFound;
    if (off && !offline.empty()) platform.files().DeleteFile(offline);
    return;
  }
  Complete(platform, record, started_ms);
  if (!offline.empty()) {
    const OfflineStarts starts = ReadOfflineStarts(platform, offline);
    record.offline_starts = starts.count;
    record.offline_last = starts.last;
  }
  // A character the ANSI code page does not carry exactly would reach the
  // file system as another one: it is escaped instead.
  const std::string name = RecordFileName(
      record.computer, record.user, [&](const std::string& character) {
        return platform.locale().FromAnsi(
                   platform.locale().ToAnsi(character)) == character;
      });
  if (name.empty()) return;
  if (ReplaceWholeFile(platform, folder + "\\" + name,
                       FormatStartRecord(record), kRecordWorkingSuffix,
                       false) == 0 &&
      record.offline_starts > 0) {
    platform.files().DeleteFile(offline);
  }
}

}  // namespace

StartEnd::StartEnd(Platform& platform)
    : platform_(platform), started_ms_(platform.clock().Milliseconds()) {}

void StartEnd::Finish(const StartSeen& seen, const BoundedShare& share) {
  WriteRecord(seen, share, platform_.clock().Milliseconds());
  EndProcess(platform_, seen.outcome == StartOutcome::kFailed ? 1 : 0);
}

void StartEnd::WriteRecord(const StartSeen& seen, const BoundedShare& share,
                           uint64_t ended_ms) {
  // Records live beside the network copy; a start without one has nowhere
  // to write.
  const std::string& net_folder = seen.places.net_folder;
  if (net_folder.empty()) return;

  StartRecord record;
  record.outcome = seen.outcome;
  record.launcher_version = ZELMORA_VERSION;
  record.took_ms = ended_ms - started_ms_;
  record.error = seen.error;
  // The versions once the start has read them: not when another copy held
  // the local copy.
  if (seen.versions && !seen.versions->versions.local_in_use) {
    const VersionCheck& check = *seen.versions;
    record.local_before = check.versions.local.number;
    record.local_after = check.replaced ? check.versions.network.number
                                        : check.versions.local.number;
    record.network = check.versions.network.number;
  }
  // The record's worker has its own bound; handing each of its calls to
  // yet another worker would only cost time.
  Platform platform = share.inner();
  const uint64_t started_ms = started_ms_;
  const bool offline = share.given_up();
  const std::string app_folder = seen.places.app_folder;
  uint32_t error = 0;
  const std::unique_ptr<Worker> worker = platform.clock().StartWorker(
      [platform, net_folder, app_folder, record, started_ms,
       offline]() mutable {
        if (offline) {
          KeepOffline(platform, app_folder, record, started_ms);
        } else {
          WriteRecordNow(platform, net_folder, app_folder, record, started_ms);
        }
      },
      &error);
  if (!worker) return;
  const uint64_t spent = platform.clock().Milliseconds() - ended_ms;
  if (spent < kRecordBoundMs) {
    worker->WaitDone(static_cast<uint32_t>(kRecordBoundMs - spent));
  }
}

}  // namespace zelmora
