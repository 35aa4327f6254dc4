// The tool's command line: --help, --version, or one command with its
// arguments (each command also answers --help).
#pragma once

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace zelmora::admin {

// `words` are the tool's arguments in UTF-8. `platform` is asked for only
// when a command runs. Returns the exit status.
int RunAdminTool(const std::vector<std::string>& words, bool windows_build,
                 const std::function<Platform&()>& platform, std::ostream& out,
                 std::ostream& err);

}  // namespace zelmora::admin
