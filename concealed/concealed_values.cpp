#include "concealed/concealed_values.h"

#include "concealed/masking.h"
#include "installation_values.h"

namespace zelmora {
namespace {

std::string Unmasked(Platform& platform, const char* masked) {
  return platform.FromAnsi(
      Unmask(masked, installation::kMaskKey, installation::kMaskFiller));
}

}  // namespace

std::string WorkgroupName(Platform& platform) {
  return Unmasked(platform, installation::kMaskedWorkgroup);
}

std::string DbUser(Platform& platform) {
  return Unmasked(platform, installation::kMaskedUser);
}

std::string DbPassword(Platform& platform) {
  return Unmasked(platform, installation::kMaskedPassword);
}

}  // namespace zelmora

namespace zelmora {

std::string WorkgroupPath(Platform& platform) {
  return platform.SystemDirectory() + "\\" + WorkgroupName(platform);
}

}  // namespace zelmora
