#include "launcher/open_request.h"

#include "common/absorbing.h"
#include "common/registry_text.h"
#include "launcher/request_code.h"
#include "registry/reg_strings.h"

namespace zelmora {

bool CheckOpenRequest(Platform& platform) {
  // Nothing here may stop the start, and the request is removed whatever
  // happened before.
  const bool valid = OpenRequestValid(platform);
  Absorbing absorbing;
  absorbing.Attempt([&] { ClearOpenRequest(platform); });
  return valid;
}

bool OpenRequestValid(Platform& platform) {
  Absorbing absorbing;
  std::string code;
  std::string stored;
  absorbing.Attempt([&] { code = RequestCode(platform.clock().Today()); });
  absorbing.Attempt(
      [&] { stored = GetRegString(platform, kSettingsKey, "OPE"); });
  // An empty code cannot be today's, so a missing value never matches.
  return !code.empty() && code == stored;
}

void ClearOpenRequest(Platform& platform) {
  // A value that is already gone is no reason to keep the other one.
  DeleteRegValue(platform, kSettingsKey, "OPE");
  DeleteRegValue(platform, kSettingsKey, "OPE1");
}

std::string DbPath(Platform& platform) {
  return GetRegString(platform, kSettingsKey, "Pat");
}

}  // namespace zelmora
