// File operations done by the Windows shell: it shows its progress window
// and asks before replacing an existing destination.
#pragma once

#include <string>

#include "platform/platform.h"

namespace zelmora {

// Each returns the shell's result number (0 = success). `aborted`, when
// given, receives whether the user cancelled any part of the operation.
int ShellMove(Platform& platform, const std::string& from,
              const std::string& to, bool* aborted = nullptr);
int ShellCopy(Platform& platform, const std::string& from,
              const std::string& to, bool* aborted = nullptr);
int ShellDelete(Platform& platform, const std::string& path,
                bool* aborted = nullptr);
int ShellRename(Platform& platform, const std::string& from,
                const std::string& to, bool* aborted = nullptr);

}  // namespace zelmora
