// Where Access 97 is installed, from the machine-wide registry.
#pragma once

#include <string>

#include "platform/platform.h"

namespace zelmora {

// The Access program path as stored (untrimmed), or a blank text when none
// of the known locations holds one.
std::string FindAccess(Platform& platform);

}  // namespace zelmora
