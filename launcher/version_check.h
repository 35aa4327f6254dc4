// Compares the local and network copies' versions, updates the local copy
// and builds the diagnostic report.
#pragma once

#include "platform/platform.h"

namespace zelmora {

void CheckVer(Platform& platform);

}  // namespace zelmora
