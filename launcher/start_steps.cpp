#include "launcher/start_steps.h"

#include "common/absorbing.h"
#include "common/failure.h"
#include "common/folders.h"
#include "common/registry_text.h"
#include "common/strict.h"
#include "common/text.h"
#include "concealed/concealed_values.h"
#include "concealed/without_secrets.h"
#include "launcher/command_lines.h"
#include "launcher/messages.h"
#include "launcher/open_request.h"
#include "launcher/start_end.h"
#include "launcher/user_settings.h"
#include "launcher/version_report.h"
#include "registry/reg_strings.h"

namespace zelmora {
namespace {

StartOutcome Steps(StartRun& run, Platform& platform, StartSeen& seen);
std::optional<StartOutcome> CheckAndUpdate(StartRun& run, Platform& platform,
                                           StartSeen& seen);
StartOutcome Launch(Platform& platform, StartSeen& seen);
StartOutcome EndWith(Platform& platform, const std::string& text,
                     unsigned flags, StartOutcome outcome);
StartOutcome EndWithoutRequest(Platform& platform, const std::string& text,
                               StartOutcome outcome);

}  // namespace

void RunStart(StartRun& run) {
  Platform& system = run.platform();
  StartSeen seen;
  // Step 0, before anything reads "pat": the closure and the record live
  // beside the master it names.
  WriteUserSettings(system);
  seen.places = StartPlacesFor(AppFolder(system),
                               GetRegString(system, kSettingsKey, "pat"));
  // From the first call on the network folder on, a server that went away
  // costs the start a few seconds, not a minute a call.
  BoundedShare share(system, seen.places.net_folder);
  run.share_ = &share;
  seen.outcome = Steps(run, share.platform(), seen);
  // Step 8, as on every path that ends the start.
  run.End(seen, share);
  run.share_ = nullptr;
}

namespace {

// Steps 1 to 7; the outcome they decide.
StartOutcome Steps(StartRun& run, Platform& platform, StartSeen& seen) {
  // Step 1: a closure in force holds the start back before it changes
  // anything on this workstation: no header restored, no update, no
  // request removed. Today's request still gets through: that is how the
  // administrator opens the network database during maintenance.
  seen.reached = 1;
  seen.closure = CheckClosureIn(platform, seen.places.net_folder);
  if (seen.closure.in_force && !OpenRequestValid(platform)) {
    return EndWith(platform, ClosureBoxText(seen.closure),
                   messages::kClosureFlags, StartOutcome::kClosed);
  }
  // Steps 2 to 6: a failure nobody absorbs is reported and ends the start.
  try {
    if (const std::optional<StartOutcome> ended =
            CheckAndUpdate(run, platform, seen)) {
      return *ended;
    }
  } catch (const Failure& failure) {
    // Only what may leave the process: the launcher's secrets taken out.
    seen.failure = StartSeen::Failed{
        failure.number(), WithoutSecrets(platform, failure.description())};
    seen.error = FailureText(seen.failure->number, seen.failure->description);
    return EndWith(
        platform,
        StrictReportText(seen.failure->number, seen.failure->description),
        messages::kOkOnly, StartOutcome::kFailed);
  }
  return Launch(platform, seen);
}

// Steps 2 to 6, strict: a Failure they do not absorb leaves them (see
// Steps). The outcome when one of them ends the start.
std::optional<StartOutcome> CheckAndUpdate(StartRun& run, Platform& platform,
                                           StartSeen& seen) {
  // Step 2.
  seen.reached = 2;
  seen.system_folder = GetSysDir(platform);
  seen.workgroup_found =
      FileFound(platform, seen.system_folder, WorkgroupName(platform));
  if (!*seen.workgroup_found) {
    return EndWithoutRequest(platform, messages::kM1, StartOutcome::kM1);
  }
  seen.access = LocateAccess(platform);
  if (TrimSpaces(seen.access->path).empty()) {
    return EndWithoutRequest(platform, messages::kM2, StartOutcome::kM2);
  }
  // Step 3.
  seen.reached = 3;
  run.RestoreHeader(platform, WorkgroupPath(platform));
  // Steps 4 to 6.
  seen.reached = 4;
  seen.versions = CheckVer(run, platform, seen.places);
  if (seen.versions->versions.local_in_use) {
    // Another copy of the system holds the local copy. The pending request
    // stays for the start that follows.
    return EndWith(platform, messages::kM5, messages::kOkOnly,
                   StartOutcome::kM5);
  }
  seen.reached = 6;
  seen.error = seen.versions->error;
  return std::nullopt;
}

}  // namespace

VersionCheck CheckVer(StartRun& run, Platform& platform,
                      const StartPlaces& places) {
  const UpdatePaths& paths = places.copies;
  Absorbing absorbing;
  absorbing.Clear();
  engine::DbEngine dao(platform);
  SetUpEngine(platform, dao, absorbing);

  // Step 4. Another start of this workstation reading or replacing the
  // local copy counts as another copy running: a second update beside the
  // first one
  // could replace the checked file with a partial one, and an Access
  // started now would keep the first start from putting the new version
  // in place.
  uint32_t lock_error = 0;
  const std::unique_ptr<Lock> lock =
      LockLocalCopy(platform, paths.local, &lock_error);
  const bool another_start = !lock && lock_error == kErrorLockViolation;
  // An update the file server left half done is not kept until the next
  // update: the launcher's folder holds only whole files.
  if (lock) run.RemoveLeftover(platform, paths);

  VersionCheck check;
  // Whatever call met the silent share, the reason is that it was silent.
  const auto error = [&] {
    return run.share_given_up() ? std::string(kShareSilentError)
                                : absorbing.description();
  };
  check.versions = ReadVersions(platform, dao, paths, another_start, absorbing);
  // Another copy of the system holds the local copy: nothing further is
  // read, and the start ends with M5.
  if (check.versions.local_in_use) {
    check.error = error();
    return check;
  }
  const VersionRecord& local = check.versions.local;
  const VersionRecord& network = check.versions.network;

  // Step 5. A master the digest file keeps out (its entry still on its
  // way, as on a replica in the middle of a publish) is not announced: the
  // staff go on with the version they have, without a notice at every
  // start.
  if (check.versions.UpdateDue()) {
    if (!absorbing.Attempt([&] {
          CheckPublished(platform, paths.network, check.versions.network_seen);
        })) {
      check.held_back = absorbing.description();
    } else {
      platform.desktop().MessageBox(UpdateNotice(platform, local, network),
                                    messages::kTitle,
                                    messages::kUpdateNoticeFlags);
      check.replaced = absorbing.Attempt([&] {
        if (!lock) {
          throw Failure(lock_error,
                        "cannot keep other starts away from the local copy "
                        "(error " +
                            std::to_string(lock_error) + ")");
        }
        run.UpdateLocalCopy(platform, dao, paths, check.versions.network_seen);
      });
      if (check.replaced) {
        absorbing.Attempt(
            [&] { SetRegString(platform, kSettingsKey, "New", "Y"); });
      }
    }
  }
  check.error = error();
  // Step 6.
  if (!platform.processes().CommandArguments().empty()) {
    const VersionFacts facts{
        paths.local,    paths.network,  local.number,
        network.number, check.replaced, WithoutSecrets(platform, check.error)};
    platform.desktop().MessageBox(VersionReport(platform, facts),
                                  messages::kTitle, messages::kOkOnly);
  }
  return check;
}

namespace {

// Step 7: a failing operation is skipped.
StartOutcome Launch(Platform& platform, StartSeen& seen) {
  seen.reached = 7;
  Absorbing absorbing;
  const auto pieces = [&](const std::string& database) {
    return LaunchPieces{seen.access->path,  database,
                        seen.system_folder, WorkgroupName(platform),
                        DbUser(platform),   DbPassword(platform)};
  };
  // Silent for the staff, as it always was; the record says it.
  const auto start = [&](const std::string& database,
                         const std::string& command_line) {
    seen.started_database = database;
    uint32_t error = 0;
    platform.processes().StartProcess(command_line, WindowMode::kNormalFocus,
                                      ProcessOutput::kShared, &error);
    if (error != 0) {
      seen.error = "Access did not start (error " + std::to_string(error) + ")";
    }
  };

  bool requested = false;
  absorbing.Attempt([&] { requested = CheckOpenRequest(platform); });
  if (requested) {
    std::string database;
    absorbing.Attempt([&] { database = DbPath(platform); });
    absorbing.Attempt(
        [&] { start(database, RequestModeCommand(pieces(database))); });
  } else {
    const std::string& app_folder = seen.places.app_folder;
    bool found = false;
    absorbing.Attempt(
        [&] { found = FileFound(platform, app_folder, kDatabaseName); });
    if (!found) {
      return EndWith(platform, messages::kM3, messages::kOkOnly,
                     StartOutcome::kM3);
    }
    found = false;
    absorbing.Attempt([&] {
      found = FileFound(platform, seen.system_folder + "\\",
                        WorkgroupName(platform));
    });
    if (!found) {
      return EndWith(platform, messages::kM4, messages::kOkOnly,
                     StartOutcome::kM4);
    }
    const std::string& local = seen.places.copies.local;
    absorbing.Attempt([&] { start(local, LocalModeCommand(pieces(local))); });
  }
  for (int round = 0; round < 3; ++round) {
    platform.desktop().ProcessPendingEvents();
  }
  return requested                 ? StartOutcome::kRequest
         : seen.versions->replaced ? StartOutcome::kUpdated
                                   : StartOutcome::kStarted;
}

// A box that ends the start.
StartOutcome EndWith(Platform& platform, const std::string& text,
                     unsigned flags, StartOutcome outcome) {
  platform.desktop().MessageBox(text, messages::kTitle, flags);
  return outcome;
}

// The early exits also withdraw a pending request, which would otherwise
// outlive a start that never reached it.
StartOutcome EndWithoutRequest(Platform& platform, const std::string& text,
                               StartOutcome outcome) {
  platform.desktop().MessageBox(text, messages::kTitle, messages::kOkOnly);
  ClearOpenRequest(platform);
  return outcome;
}

}  // namespace

}  // namespace zelmora
