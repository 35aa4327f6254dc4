// The platform of the system the program runs on: Win32 on Windows, POSIX
// (files only) on the build host.
#pragma once

#include <memory>

#include "platform/platform.h"

namespace zelmora {

std::unique_ptr<Platform> MakeSystemPlatform();

}  // namespace zelmora
