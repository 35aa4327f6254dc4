// The installation's concealed values, unmasked anew at every call so the
// plain texts live no longer than their use. They come from the
// installation in use (installation/active_installation.h); each raises
// Failure when it carries no site's values.
#pragma once

#include <string>

#include "platform/platform.h"

namespace zelmora {

std::string WorkgroupName(Platform& platform);
std::string DbUser(Platform& platform);
std::string DbPassword(Platform& platform);

}  // namespace zelmora

namespace zelmora {

// The system folder, a backslash and `WorkgroupName`.
std::string WorkgroupPath(Platform& platform);

}  // namespace zelmora
