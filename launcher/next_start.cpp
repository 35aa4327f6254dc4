#include "launcher/next_start.h"

#include "common/absorbing.h"
#include "common/folders.h"
#include "common/registry_text.h"
#include "common/text.h"
#include "concealed/concealed_values.h"
#include "concealed/without_secrets.h"
#include "launcher/open_request.h"
#include "launcher/start_end.h"
#include "launcher/start_steps.h"
#include "launcher/workgroup_header.h"
#include "platform/dry_run.h"
#include "registry/key_path.h"
#include "registry/reg_strings.h"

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

// The start's steps run dry: on the dry run's platform, as the launcher in
// the folder looked at is started from the staff's shortcut (no
// arguments), with the changes of files probed or assumed. It ends by
// telling what the start would have done.
class DryStart final : public StartRun {
 public:
  DryStart(Platform& machine, const std::string& app_folder, NextStart* next)
      : machine_(machine),
        dry_(machine, app_folder + kLauncherName, ""),
        next_(*next) {}

  Platform& platform() override { return dry_.platform(); }

  // The restore clears the attributes before it opens the file for
  // writing; without clearing them, a read-only file can only be opened
  // for reading here, with the same sharing, which still shows another
  // holder. Nothing is written.
  void RestoreHeader(Platform& platform, const std::string& path) override {
    uint32_t attributes = 0;
    const bool read_only =
        platform.files().GetAttributes(path, &attributes) == 0 &&
        (attributes & kAttrReadOnly);
    OpenForHeaderRestore(
        platform, path, read_only ? FileAccess::kRead : FileAccess::kReadWrite);
  }
  void RemoveLeftover(Platform&, const UpdatePaths&) override {}
  // Assumed to succeed, bringing a plain local copy in whatever was there:
  // the update reads the whole master, and the network copy's version is
  // all the prediction reads of it.
  void UpdateLocalCopy(Platform&, engine::DbEngine&, const UpdatePaths& copies,
                       const NetworkCopySeen&) override {
    dry_.AssumeFile(copies.local);
  }
  void End(const StartSeen& seen, BoundedShare& share) override;

 private:
  void TakeDecisions(const StartSeen& seen);
  void ReadHeaderFacts(Platform& platform, const StartSeen& seen);
  void ReadVersionFacts(Platform& platform, const StartSeen& seen);

  Platform& machine_;
  DryRun dry_;
  NextStart& next_;
};

void DryStart::End(const StartSeen& seen, BoundedShare& share) {
  TakeDecisions(seen);
  // The facts support sees, read where the steps read them. Those of steps
  // the start would not reach are read here as those steps read them: on
  // the same share, within the same bound, what they would change kept in
  // the dry run as the steps' changes are, their boxes after the start's
  // last one.
  Platform& platform = share.platform();
  next_.app_folder = seen.places.app_folder;
  next_.system_folder = GetSysDir(platform);
  next_.paths = seen.places.copies;
  next_.closure = seen.closure;

  next_.workgroup_found =
      seen.workgroup_found
          ? *seen.workgroup_found
          : FileFound(platform, next_.system_folder, WorkgroupName(platform));
  if (next_.workgroup_found) {
    ReadHeaderFacts(platform, seen);
  } else {
    next_.workgroup_problem =
        WorkgroupProblem(platform, WorkgroupPath(platform));
  }

  next_.access = seen.access ? *seen.access : LocateAccess(platform);
  next_.access_registered = !TrimSpaces(next_.access.path).empty();
  uint32_t attributes = 0;
  next_.access_program_exists =
      next_.access_registered &&
      platform.files().GetAttributes(TrimSpaces(next_.access.path),
                                     &attributes) == 0 &&
      !(attributes & kAttrDirectory);

  ReadVersionFacts(platform, seen);
  next_.network_answered = !share.given_up();
  if (!next_.network_answered) next_.version_error = kShareSilentError;

  // "Pat" is "pat", as the start would have written it: value names ignore
  // case.
  next_.request_database = DbPath(platform);
  // As it is before the start: an update assumed made is not there yet.
  next_.local_present =
      FileFound(machine_, seen.places.app_folder, kDatabaseName);
}

// What the start decides, and the boxes it shows on the way.
void DryStart::TakeDecisions(const StartSeen& seen) {
  next_.outcome = seen.outcome;
  const std::vector<DryRun::Box>& boxes = dry_.boxes();
  for (size_t i = 0; i < boxes.size(); ++i) {
    // Only the update notice comes before the box that ends a start.
    const bool ending = i + 1 == boxes.size() && !StartsAccess(seen.outcome);
    next_.messages.push_back(
        {ending ? StatusOutcomeName(seen.outcome) : "notice", boxes[i].text,
         boxes[i].flags});
  }
  const KeyPath settings = SplitKeyPath(kSettingsKey);
  next_.request_removed = dry_.registry().AskedToRemove(
      RootKey(settings.root_name), settings.subkey, "OPE1");
  next_.started_database = seen.started_database;
}

void DryStart::ReadHeaderFacts(Platform& platform, const StartSeen& seen) {
  if (seen.reached == 3 && seen.failure) {
    next_.header_error = seen.failure->number;
    next_.header_error_description = seen.failure->description;
    return;
  }
  if (seen.reached > 3) {
    next_.header_restorable = true;
    return;
  }
  try {
    RestoreHeader(platform, WorkgroupPath(platform));
    next_.header_restorable = true;
  } catch (const Failure& failure) {
    next_.header_error = failure.number();
    next_.header_error_description =
        WithoutSecrets(platform, failure.description());
  }
}

void DryStart::ReadVersionFacts(Platform& platform, const StartSeen& seen) {
  const VersionCheck check =
      seen.versions ? *seen.versions : CheckVer(*this, platform, seen.places);
  next_.versions = check.versions;
  next_.update_held_back = WithoutSecrets(platform, check.held_back);
  next_.version_error = WithoutSecrets(platform, check.error);
  next_.network_seen = check.versions.network;
  next_.network_seen_read = check.versions.network_read;
  // With the local copy in use the start reads no further; support sees
  // the network copy all the same.
  if (check.versions.local_in_use) {
    Absorbing aside;
    engine::DbEngine dao(platform);
    SetUpEngine(platform, dao, aside);
    engine::Database net_db;
    aside.Attempt([&] {
      net_db = dao.DefaultWorkspace().OpenDatabase(next_.paths.network);
    });
    next_.network_seen_read =
        aside.Attempt([&] { ReadVersionRecord(net_db, &next_.network_seen); });
    aside.Attempt([&] { net_db.Close(); });
  }
  FileStamp stamp;
  if (next_.network_seen_read &&
      platform.files().GetFileStamp(next_.paths.network, &stamp) == 0) {
    next_.master_digest = LookUpPublishedDigest(
        platform, next_.paths.network, stamp, next_.network_seen.number);
  } else {
    next_.master_digest.state = PublishedDigest::State::kUnreadable;
  }
}

}  // namespace

NextStart PredictNextStart(Platform& platform, const std::string& app_folder) {
  NextStart next;
  // Read before the run, which keeps what it writes and removes: what the
  // start writes for a user who has none, and the request it removes.
  next.user_settings = PlanUserSettings(platform);
  next.pat = GetRegString(platform, kSettingsKey, "pat");
  next.request_pending = RegValueStatus(platform, kSettingsKey, "OPE") == 0;
  next.request_valid = OpenRequestValid(platform);
  DryStart run(platform, app_folder, &next);
  RunStart(run);
  return next;
}

}  // namespace zelmora
