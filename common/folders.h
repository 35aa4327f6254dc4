// Folder helpers shared by the launcher's steps.
#pragma once

#include <string>

#include "platform/platform.h"

namespace zelmora {

// The system folder, without a trailing backslash.
std::string GetSysDir(Platform& platform);
// The temporary-files folder, ending with a backslash.
std::string GetTmpDir(Platform& platform);
// The launcher's own folder, always ending with a backslash (a drive root
// gets no second one).
std::string AppFolder(Platform& platform);

// True when a directory search for `folder` + "\" + `name` finds a plain
// entry: folders and hidden or system entries do not count.
bool FileFound(Platform& platform, const std::string& folder,
               const std::string& name);

}  // namespace zelmora
