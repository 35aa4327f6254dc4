#include "launcher/start_end.h"

#include "common/calendar.h"
#include "common/failure.h"
#include "common/registry_text.h"
#include "common/whole_file.h"
#include "concealed/concealed_values.h"
#include "concealed/without_secrets.h"
#include "launcher/version_check.h"
#include "registry/reg_strings.h"
#include "startrecord/record_file_name.h"

namespace zelmora {
namespace {

// Runs on the worker: the start has ended and nothing waits for this but
// the bound. The "starts" folder is looked for first, and nothing else is
// attempted without it.
void WriteRecordNow(Platform& platform, const std::string& net_folder,
                    StartRecord record, uint64_t started_ms) {
  const std::string folder = net_folder + kStartsFolderName;
  uint32_t attributes = 0;
  if (platform.GetAttributes(folder, &attributes) != 0 ||
      !(attributes & kAttrDirectory)) {
    return;
  }
  record.computer = platform.ComputerName();
  record.user = platform.WindowsUserName();
  record.time = EarlierBy(platform.Now(), platform.Milliseconds() - started_ms);
  record.brn = GetRegString(platform, kMakerKey, "BRN");
  // Read by many: whatever a failure's text carried, no secret goes in.
  record.error = WithoutSecrets(platform, record.error);
  // A character the ANSI code page does not carry exactly would reach the
  // file system as another one: it is escaped instead.
  const std::string name = RecordFileName(
      record.computer, record.user, [&](const std::string& character) {
        return platform.FromAnsi(platform.ToAnsi(character)) == character;
      });
  if (name.empty()) return;
  ReplaceWholeFile(platform, folder + "\\" + name, FormatStartRecord(record),
                   kRecordWorkingSuffix, false);
}

}  // namespace

StartEnd::StartEnd(Platform& platform, const BoundedShare* share)
    : platform_(platform),
      share_(share),
      started_ms_(platform.Milliseconds()) {}

void StartEnd::SetVersions(const VersionCheckFacts& facts) {
  versions_ = facts;
  error_ = facts.error;
}

void StartEnd::SetError(const std::string& error) { error_ = error; }

void StartEnd::Finish(StartOutcome outcome) {
  WriteRecord(outcome, platform_.Milliseconds());
  EndProcess(platform_, outcome == StartOutcome::kFailed ? 1 : 0);
}

void StartEnd::Failed(long number, const std::string& description) {
  error_ = "Error " + std::to_string(number) + ": " + description;
  Finish(StartOutcome::kFailed);
}

void StartEnd::WriteRecord(StartOutcome outcome, uint64_t ended_ms) {
  // Records live beside the network copy; a start without one has nowhere
  // to write.
  std::string net_folder;
  try {
    net_folder = NetFolder(platform_);
  } catch (const Failure&) {
    return;
  }
  if (net_folder.empty()) return;

  StartRecord record;
  record.outcome = outcome;
  record.launcher_version = ZELMORA_VERSION;
  record.took_ms = ended_ms - started_ms_;
  record.error = error_;
  if (versions_) {
    record.local_before = versions_->local_before;
    record.local_after = versions_->local_after;
    record.network = versions_->network;
  }
  Platform& platform = platform_;
  const uint64_t started_ms = started_ms_;
  uint32_t error = 0;
  const std::unique_ptr<Worker> worker = platform.StartWorker(
      [&platform, net_folder, record, started_ms] {
        WriteRecordNow(platform, net_folder, record, started_ms);
      },
      &error);
  if (!worker) return;
  const uint64_t spent = platform.Milliseconds() - ended_ms;
  if (spent < kRecordBoundMs) {
    worker->WaitDone(static_cast<uint32_t>(kRecordBoundMs - spent));
  }
}

}  // namespace zelmora
