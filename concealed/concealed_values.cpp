#include "concealed/concealed_values.h"

#include "concealed/masking.h"
#include "installation/active_installation.h"

namespace zelmora {
namespace {

std::string Unmasked(Platform& platform,
                     const std::string SiteValues::*masked) {
  const SiteValues& site = ActiveSite();
  return platform.locale().FromAnsi(
      Unmask(site.*masked, site.key, site.filler));
}

}  // namespace

std::string WorkgroupName(Platform& platform) {
  return Unmasked(platform, &SiteValues::masked_workgroup);
}

std::string DbUser(Platform& platform) {
  return Unmasked(platform, &SiteValues::masked_user);
}

std::string DbPassword(Platform& platform) {
  return Unmasked(platform, &SiteValues::masked_password);
}

}  // namespace zelmora

namespace zelmora {

std::string WorkgroupPath(Platform& platform) {
  return platform.system().SystemDirectory() + "\\" + WorkgroupName(platform);
}

}  // namespace zelmora
