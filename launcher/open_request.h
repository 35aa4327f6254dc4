// The exclusive-open request another component leaves in the settings.
#pragma once

#include <string>

#include "platform/platform.h"

namespace zelmora {

// True when "OPE" holds exactly today's request code; removes the request
// whatever it held. Never fails.
bool CheckOpenRequest(Platform& platform);
// The same test without removing anything. Never fails.
bool OpenRequestValid(Platform& platform);
// Removes "OPE", then "OPE1"; missing values are fine.
void ClearOpenRequest(Platform& platform);
// The database a valid request asks for ("Pat"), "" when there is none.
std::string DbPath(Platform& platform);

}  // namespace zelmora
