// The first thing a start does: a launcher that carries no site's values
// (the release archive's, before `zelmora-admin configure`) or whose block
// is damaged says so in one message box and ends, before it has looked at
// or changed anything, and never unmasks what it cannot trust.
#pragma once

#include "platform/platform.h"

namespace zelmora {

// Returns only when the launcher is configured.
void RequireInstallation(Platform& platform);

}  // namespace zelmora
