#include "launcher/next_start.h"

#include "common/absorbing.h"
#include "common/folders.h"
#include "common/registry_text.h"
#include "common/strict.h"
#include "common/text.h"
#include "concealed/concealed_values.h"
#include "concealed/without_secrets.h"
#include "launcher/messages.h"
#include "launcher/open_request.h"
#include "launcher/start_end.h"
#include "launcher/update_digest.h"
#include "launcher/workgroup_header.h"
#include "registry/reg_strings.h"
#include "shareguard/bounded_share.h"

namespace zelmora {
namespace {

// Why a directory search of the start would not match the workgroup file.
std::string WorkgroupProblem(Platform& platform, const std::string& path) {
  uint32_t attributes = 0;
  if (platform.files().GetAttributes(path, &attributes) != 0) return "missing";
  if (attributes & kAttrDirectory) return "a folder";
  if (attributes & kAttrHidden) {
    return attributes & kAttrSystem ? "hidden and system" : "hidden";
  }
  if (attributes & kAttrSystem) return "system";
  return "";
}

// The restore clears the attributes before it opens the file for writing;
// without clearing them, a read-only file can only be opened for reading
// here, with the same sharing, which still shows another holder.
void ProbeHeaderRestore(Platform& platform, NextStart* next) {
  const std::string path = WorkgroupPath(platform);
  uint32_t attributes = 0;
  const bool read_only =
      platform.files().GetAttributes(path, &attributes) == 0 &&
      (attributes & kAttrReadOnly);
  try {
    OpenForHeaderRestore(
        platform, path, read_only ? FileAccess::kRead : FileAccess::kReadWrite);
    next->header_restorable = true;
  } catch (const Failure& failure) {
    next->header_error = failure.number();
    next->header_error_description =
        WithoutSecrets(platform, failure.description());
  }
}

void ReadVersionFacts(Platform& platform, NextStart* next) {
  next->pat = GetRegString(platform, kSettingsKey, "pat");
  next->paths = VersionPathsFor(next->user_settings.pat, next->app_folder);
  Absorbing absorbing;
  engine::DbEngine dao(platform);
  SetUpEngine(platform, dao, absorbing);
  // Taken and let go at once: the prediction must not keep a start away.
  uint32_t lock_error = 0;
  const bool another_start =
      !LockLocalCopy(platform, next->paths.local, &lock_error) &&
      lock_error == kErrorLockViolation;
  next->versions =
      ReadVersions(platform, dao, next->paths, another_start, absorbing);
  next->version_error = WithoutSecrets(platform, absorbing.description());
  next->network_seen = next->versions.network;
  next->network_seen_read = next->versions.network_read;
  if (next->versions.local_in_use) {
    Absorbing aside;
    engine::Database net_db;
    aside.Attempt([&] {
      net_db = dao.DefaultWorkspace().OpenDatabase(next->paths.network);
    });
    next->network_seen_read =
        aside.Attempt([&] { ReadVersionRecord(net_db, &next->network_seen); });
    aside.Attempt([&] { net_db.Close(); });
  }
  FileStamp stamp;
  if (next->network_seen_read &&
      platform.files().GetFileStamp(next->paths.network, &stamp) == 0) {
    next->master_digest = LookUpPublishedDigest(
        platform, next->paths.network, stamp, next->network_seen.number);
  } else {
    next->master_digest.state = PublishedDigest::State::kUnreadable;
  }
  const PublishedDigest& digest = next->master_digest;
  const bool unknown =
      digest.state == PublishedDigest::State::kUnreadable && digest.error == 0;
  if (next->versions.UpdateDue() && !unknown) {
    try {
      DigestToCheck(digest);
    } catch (const Failure& failure) {
      // The start's "Error = " line, since nothing fails after it.
      next->update_held_back = WithoutSecrets(platform, failure.description());
      next->version_error = next->update_held_back;
    }
  }
}

void Show(NextStart* next, const std::string& id, const std::string& text,
          unsigned flags = messages::kOkOnly) {
  next->messages.push_back({id, text, flags});
}

// The start ends with a box; its id is the outcome's name in `status`.
void EndWith(NextStart* next, StartOutcome outcome, const std::string& text,
             unsigned flags = messages::kOkOnly) {
  next->outcome = outcome;
  Show(next, StatusOutcomeName(outcome), text, flags);
}

// The start's decisions, labelled with the start's steps (FormLoad); every
// fact is already known. Step 6, the report, needs an argument that a start
// predicted here does not have.
void Decide(Platform& platform, NextStart* next) {
  // Step 0 is planned before the facts are read (PlanUserSettings): they
  // are those of the "pat" the start goes on with.
  // Step 1.
  if (next->closure.in_force && !next->request_valid) {
    EndWith(next, StartOutcome::kClosed, ClosureBoxText(next->closure),
            messages::kClosureFlags);
    return;
  }
  // Step 2.
  if (!next->workgroup_found) {
    EndWith(next, StartOutcome::kM1, messages::kM1);
    next->request_removed = true;
    return;
  }
  if (!next->access_registered) {
    EndWith(next, StartOutcome::kM2, messages::kM2);
    next->request_removed = true;
    return;
  }
  // Step 3.
  if (!next->header_restorable) {
    EndWith(
        next, StartOutcome::kFailed,
        StrictReportText(next->header_error, next->header_error_description));
    return;
  }
  // Step 4.
  if (next->versions.local_in_use) {
    EndWith(next, StartOutcome::kM5, messages::kM5);
    return;
  }
  // Step 5.
  if (next->UpdateInstalls()) {
    Show(next, "notice",
         UpdateNotice(platform, next->versions.local, next->versions.network),
         messages::kUpdateNoticeFlags);
  }
  // Step 7.
  next->request_removed = true;
  if (next->request_valid) {
    next->outcome = StartOutcome::kRequest;
    next->started_database = next->request_database;
    return;
  }
  if (!next->local_found) {
    EndWith(next, StartOutcome::kM3, messages::kM3);
    return;
  }
  if (!FileFound(platform, next->system_folder + "\\",
                 WorkgroupName(platform))) {
    EndWith(next, StartOutcome::kM4, messages::kM4);
    return;
  }
  next->outcome =
      next->UpdateInstalls() ? StartOutcome::kUpdated : StartOutcome::kStarted;
  next->started_database = next->paths.local;
}

}  // namespace

NextStart PredictNextStart(Platform& platform, const std::string& app_folder) {
  NextStart next;
  next.app_folder = app_folder;
  next.system_folder = GetSysDir(platform);
  next.user_settings = PlanUserSettings(platform);
  // The share gets the start's bound here too: a file server that went
  // away answers status in seconds, as it lets the start go on.
  BoundedShare share(platform, NetFolderOf(next.user_settings.pat));
  next.closure =
      CheckClosureIn(share.platform(), NetFolderOf(next.user_settings.pat));

  next.workgroup_found =
      FileFound(platform, next.system_folder, WorkgroupName(platform));
  if (next.workgroup_found) {
    ProbeHeaderRestore(platform, &next);
  } else {
    next.workgroup_problem =
        WorkgroupProblem(platform, WorkgroupPath(platform));
  }

  next.access = LocateAccess(platform);
  next.access_registered = !TrimSpaces(next.access.path).empty();
  uint32_t attributes = 0;
  next.access_program_exists =
      next.access_registered &&
      platform.files().GetAttributes(TrimSpaces(next.access.path),
                                     &attributes) == 0 &&
      !(attributes & kAttrDirectory);

  ReadVersionFacts(share.platform(), &next);
  next.network_answered = !share.given_up();
  if (!next.network_answered) next.version_error = kShareSilentError;

  next.request_pending = RegValueStatus(platform, kSettingsKey, "OPE") == 0;
  next.request_valid = OpenRequestValid(platform);
  // "Pat" is "pat": value names ignore case.
  next.request_database =
      next.user_settings.write_pat ? next.user_settings.pat : DbPath(platform);

  // An update that is due brings a plain local copy in, whatever was there.
  next.local_present = FileFound(platform, app_folder, kDatabaseName);
  next.local_found = next.UpdateInstalls() || next.local_present;

  Decide(platform, &next);
  return next;
}

}  // namespace zelmora
