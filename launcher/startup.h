// The startup sequence: checks, header restore, version check, request, and
// the start of Access. Every path ends the process.
#pragma once

#include "platform/platform.h"

namespace zelmora {

[[noreturn]] void FormLoad(Platform& platform);

}  // namespace zelmora
