#include "launcher/open_request.h"

namespace zelmora {

// Not built yet: requests land with their own change; until then none is
// ever valid.
bool CheckOpenRequest(Platform&) { return false; }
void ClearOpenRequest(Platform&) {}
std::string DbPath(Platform&) { return ""; }

}  // namespace zelmora
