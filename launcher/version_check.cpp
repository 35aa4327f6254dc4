#include "launcher/version_check.h"

namespace zelmora {

// Not built yet: the version check lands with its own change.
void CheckVer(Platform&) {}

}  // namespace zelmora
