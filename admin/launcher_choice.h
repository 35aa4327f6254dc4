// Where a command of the tool takes a site's data from (the concealed
// values, the workgroup header, the request constants): `--launcher PATH`;
// else the tool's own, when it was built with a site's CMake settings; else
// zelmora.exe beside the tool, as the archive installs both.
#pragma once

#include <string>

#include "admin/arguments.h"
#include "admin/command.h"
#include "installation/active_installation.h"

namespace zelmora::admin {

struct LauncherChoice {
  std::string path;  // "" for the tool's own installation
  BlockReading reading;
};

// The launcher named by the option --launcher of `parsed`, or the default.
// `needs_site`: a launcher that carries no site's values will not do (only
// its request constants are wanted otherwise). On failure prints one line
// and returns kExitFailure; else kExitOk.
int ChooseLauncher(CommandContext& context, const ParsedArguments& parsed,
                   bool needs_site, LauncherChoice* choice);

// What each command's help says about --launcher.
#define ZELMORA_LAUNCHER_HELP                                               \
  "The site's data comes from the launcher named by --launcher PATH; "      \
  "without it, from this tool when it was built with the site's settings, " \
  "else from zelmora.exe beside this tool."

// The folder of a program's path, with its separator ("" when none).
std::string FolderOf(const std::string& path);

}  // namespace zelmora::admin
