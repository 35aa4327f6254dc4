// Restores the workgroup file's header before anything opens it.
#pragma once

#include <string>

#include "platform/platform.h"

namespace zelmora {

void Undo18(Platform& platform, const std::string& path);

}  // namespace zelmora
