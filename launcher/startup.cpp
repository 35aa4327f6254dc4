#include "launcher/startup.h"

#include "common/absorbing.h"
#include "common/folders.h"
#include "common/strict.h"
#include "common/text.h"
#include "concealed/concealed_values.h"
#include "launcher/command_lines.h"
#include "launcher/find_access.h"
#include "launcher/installation_check.h"
#include "launcher/messages.h"
#include "launcher/open_request.h"
#include "launcher/version_check.h"
#include "launcher/workgroup_header.h"

namespace zelmora {
namespace {

constexpr char kDatabaseName[] = "zelmora.mde";

[[noreturn]] void ShowAndEnd(Platform& platform, const char* text) {
  platform.MessageBox(text, messages::kTitle, messages::kOkOnly);
  EndProcess(platform, 0);
}

// The early exits also withdraw a pending request, which would otherwise
// outlive a start that never reached it.
[[noreturn]] void ShowClearAndEnd(Platform& platform, const char* text) {
  platform.MessageBox(text, messages::kTitle, messages::kOkOnly);
  ClearOpenRequest(platform);
  EndProcess(platform, 0);
}

}  // namespace

void FormLoad(Platform& platform) {
  RequireInstallation(platform);
  std::string system_folder;
  std::string access_path;
  std::string app_folder;

  // Steps 1 to 5: a failure nobody absorbs is reported and ends the run.
  RunStrict(platform, messages::kTitle, [&] {
    system_folder = GetSysDir(platform);
    if (!FileFound(platform, system_folder, WorkgroupName(platform))) {
      ShowClearAndEnd(platform, messages::kM1);
    }
    access_path = FindAccess(platform);
    if (TrimSpaces(access_path).empty())
      ShowClearAndEnd(platform, messages::kM2);
    Undo18(platform, WorkgroupPath(platform));
    app_folder = AppFolder(platform);
    CheckVer(platform);
  });

  // Steps 6 to 11: a failing step is skipped.
  Absorbing absorbing;
  const auto pieces = [&](const std::string& database) {
    return LaunchPieces{access_path,      database,
                        system_folder,    WorkgroupName(platform),
                        DbUser(platform), DbPassword(platform)};
  };
  const auto start = [&](const std::string& command_line) {
    uint32_t error = 0;
    platform.StartProcess(command_line, WindowMode::kNormalFocus,
                          ProcessOutput::kShared, &error);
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
    if (!found) ShowAndEnd(platform, messages::kM3);
    found = false;
    absorbing.Attempt([&] {
      found =
          FileFound(platform, system_folder + "\\", WorkgroupName(platform));
    });
    if (!found) ShowAndEnd(platform, messages::kM4);
    absorbing.Attempt(
        [&] { start(LocalModeCommand(pieces(app_folder + kDatabaseName))); });
  }
  for (int round = 0; round < 3; ++round) platform.ProcessPendingEvents();
  EndProcess(platform, 0);
}

}  // namespace zelmora
