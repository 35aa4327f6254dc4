// Where a start finds what it works with: the launcher's folder, the
// network folder "pat" names, the network copy and the local copy. Worked
// out here only, for the start, status's prediction and install.
#pragma once

#include <string>

#include "launcher/local_copy_update.h"
#include "platform/platform.h"

namespace zelmora {

// The database's file name, in the network folder (the master publish
// installs) and beside the launcher.
inline constexpr char kDatabaseName[] = "zelmora.mde";
// The launcher's own, beside the administrator's tool and where install
// puts it.
inline constexpr char kLauncherName[] = "zelmora.exe";

struct StartPlaces {
  std::string app_folder;  // the launcher's folder, ending with a backslash
  std::string pat;         // the "pat" the start goes on with
  std::string net_folder;  // NetFolderOf(pat)
  // "zelmora.mde" in the network folder (the bare name when "pat" holds no
  // backslash) and in the launcher's folder.
  UpdatePaths copies;
};

StartPlaces StartPlacesFor(const std::string& app_folder,
                           const std::string& pat);

// The folder of the network copy: `pat` up to and including its last
// backslash; "" when it is empty or holds no backslash.
std::string NetFolderOf(const std::string& pat);
// The same of the user's "pat".
std::string NetFolder(Platform& platform);

}  // namespace zelmora
