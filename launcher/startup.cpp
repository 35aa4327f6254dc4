#include "launcher/startup.h"

#include "common/absorbing.h"
#include "common/failure.h"
#include "common/folders.h"
#include "common/strict.h"
#include "common/text.h"
#include "concealed/concealed_values.h"
#include "concealed/without_secrets.h"
#include "launcher/closure_check.h"
#include "launcher/command_lines.h"
#include "launcher/find_access.h"
#include "launcher/installation_check.h"
#include "launcher/messages.h"
#include "launcher/open_request.h"
#include "launcher/start_end.h"
#include "launcher/user_settings.h"
#include "launcher/version_check.h"
#include "launcher/workgroup_header.h"
#include "shareguard/bounded_share.h"

namespace zelmora {
namespace {

[[noreturn]] void ShowAndEnd(Platform& platform, StartEnd& ending,
                             const char* text, StartOutcome outcome) {
  platform.desktop().MessageBox(text, messages::kTitle, messages::kOkOnly);
  ending.Finish(outcome);
}

// The early exits also withdraw a pending request, which would otherwise
// outlive a start that never reached it.
[[noreturn]] void ShowClearAndEnd(Platform& platform, StartEnd& ending,
                                  const char* text, StartOutcome outcome) {
  platform.desktop().MessageBox(text, messages::kTitle, messages::kOkOnly);
  ClearOpenRequest(platform);
  ending.Finish(outcome);
}

// A closure in force holds the start back before it changes anything on
// this workstation: no header restored, no update, no request removed.
// Today's request still gets through: that is how the administrator opens
// the network database during maintenance.
void HoldBackWhenClosed(Platform& platform, StartEnd& ending) {
  const ClosureCheck closure = CheckClosure(platform);
  if (!closure.in_force || OpenRequestValid(platform)) return;
  platform.desktop().MessageBox(ClosureBoxText(closure), messages::kTitle,
                                messages::kClosureFlags);
  ending.Finish(StartOutcome::kClosed);
}

// Without a network folder there is nothing to bound.
std::string ShareFolder(Platform& platform) {
  try {
    return NetFolder(platform);
  } catch (const Failure&) {
    return "";
  }
}

[[noreturn]] void StartWithShare(BoundedShare& share);

}  // namespace

void FormLoad(Platform& system) {
  // A launcher without a site's data, or with damaged data, has nothing to
  // start with and no record to leave.
  RequireInstallation(system);
  // Step 0, before anything reads "pat": the closure and the record live
  // beside the master it names.
  WriteUserSettings(system);
  // From the first call on the network folder on, a server that went away
  // costs the start a few seconds, not a minute a call.
  BoundedShare share(system, ShareFolder(system));
  StartWithShare(share);
}

namespace {

void StartWithShare(BoundedShare& share) {
  Platform& platform = share.platform();
  // Every path below ends through `ending`, which writes the start's record.
  StartEnd ending(platform, &share);
  // Step 1.
  HoldBackWhenClosed(platform, ending);

  std::string system_folder;
  std::string access_path;
  std::string app_folder;
  VersionCheckFacts versions;

  // Steps 2 to 6: a failure nobody absorbs is reported and ends the run.
  RunStrict(
      platform, messages::kTitle,
      [&] {
        // Step 2.
        system_folder = GetSysDir(platform);
        if (!FileFound(platform, system_folder, WorkgroupName(platform))) {
          ShowClearAndEnd(platform, ending, messages::kM1, StartOutcome::kM1);
        }
        access_path = FindAccess(platform);
        if (TrimSpaces(access_path).empty()) {
          ShowClearAndEnd(platform, ending, messages::kM2, StartOutcome::kM2);
        }
        // Step 3.
        Undo18(platform, WorkgroupPath(platform));
        app_folder = AppFolder(platform);
        // Steps 4 to 6.
        versions = CheckVer(platform, ending);
      },
      [&](const std::string& description) {
        return WithoutSecrets(platform, description);
      },
      [&](long number, const std::string& description) {
        ending.Failed(number, description);
      });
  ending.SetVersions(versions);

  // Step 7: a failing operation is skipped.
  Absorbing absorbing;
  const auto pieces = [&](const std::string& database) {
    return LaunchPieces{access_path,      database,
                        system_folder,    WorkgroupName(platform),
                        DbUser(platform), DbPassword(platform)};
  };
  // Silent for the staff, as it always was; the record says it.
  const auto start = [&](const std::string& command_line) {
    uint32_t error = 0;
    platform.processes().StartProcess(command_line, WindowMode::kNormalFocus,
                                      ProcessOutput::kShared, &error);
    if (error != 0) {
      ending.SetError("Access did not start (error " + std::to_string(error) +
                      ")");
    }
  };

  bool requested = false;
  absorbing.Attempt([&] { requested = CheckOpenRequest(platform); });
  if (requested) {
    std::string database;
    absorbing.Attempt([&] { database = DbPath(platform); });
    absorbing.Attempt([&] { start(RequestModeCommand(pieces(database))); });
  } else {
    bool found = false;
    absorbing.Attempt(
        [&] { found = FileFound(platform, app_folder, kDatabaseName); });
    if (!found) ShowAndEnd(platform, ending, messages::kM3, StartOutcome::kM3);
    found = false;
    absorbing.Attempt([&] {
      found =
          FileFound(platform, system_folder + "\\", WorkgroupName(platform));
    });
    if (!found) ShowAndEnd(platform, ending, messages::kM4, StartOutcome::kM4);
    absorbing.Attempt(
        [&] { start(LocalModeCommand(pieces(app_folder + kDatabaseName))); });
  }
  for (int round = 0; round < 3; ++round)
    platform.desktop().ProcessPendingEvents();
  // Step 8, as on every path that ends the start.
  ending.Finish(requested           ? StartOutcome::kRequest
                : versions.replaced ? StartOutcome::kUpdated
                                    : StartOutcome::kStarted);
}

}  // namespace

}  // namespace zelmora
