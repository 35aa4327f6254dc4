// Whether a file is there, for work that replaces or removes files.
#pragma once

#include <string>

#include "platform/platform.h"

namespace zelmora {

// True when `path` is there, false when the platform says it is not (file
// or path not found). Any other answer (access denied, a share that does
// not answer) raises Failure: a file taken for absent would be replaced,
// or left in the way, unchecked, while a failure stops the work and says
// why.
bool Exists(Platform& platform, const std::string& path);

}  // namespace zelmora
