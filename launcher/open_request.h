// The exclusive-open request another component leaves in the settings.
#pragma once

#include <string>

#include "platform/platform.h"

namespace zelmora {

// True when the stored request is today's; always removes the request.
bool CheckOpenRequest(Platform& platform);
void ClearOpenRequest(Platform& platform);
// The database a valid request asks for.
std::string DbPath(Platform& platform);

}  // namespace zelmora
