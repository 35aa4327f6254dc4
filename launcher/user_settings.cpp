#include "launcher/user_settings.h"

#include "common/absorbing.h"
#include "common/registry_text.h"
#include "installation/active_installation.h"
#include "registry/reg_strings.h"

namespace zelmora {
namespace {

// `kMakerKey` ends with a backslash, which a key is not created with.
const std::string kBranchKey = kMakerKey.substr(0, kMakerKey.size() - 1);

}  // namespace

UserSettingsPlan PlanUserSettings(Platform& platform) {
  UserSettingsPlan plan;
  Absorbing absorbing;
  absorbing.Attempt([&] {
    const SiteValues& site = ActiveSite();
    plan.master_path = site.master_path;
    plan.branch = site.branch;
    plan.pat = GetRegString(platform, kSettingsKey, "pat");
    if (!plan.pat.empty() || plan.master_path.empty()) return;
    // The registry takes the system's code page: a path it cannot hold
    // would be written as another, wrong one.
    if (platform.locale().FromAnsi(
            platform.locale().ToAnsi(plan.master_path)) != plan.master_path) {
      plan.held_back =
          "the site's master path holds a character this workstation's code "
          "page lacks";
      return;
    }
    plan.write_pat = true;
    plan.pat = plan.master_path;
    plan.write_branch =
        !plan.branch.empty() &&
        RegValueStatus(platform, kBranchKey, "BRN") != 0 &&
        platform.locale().FromAnsi(platform.locale().ToAnsi(plan.branch)) ==
            plan.branch;
  });
  return plan;
}

void WriteUserSettings(Platform& platform) {
  const UserSettingsPlan plan = PlanUserSettings(platform);
  Absorbing absorbing;
  if (plan.write_branch) {
    absorbing.Attempt(
        [&] { SetRegString(platform, kBranchKey, "BRN", plan.branch); });
  }
  if (plan.write_pat) {
    absorbing.Attempt(
        [&] { SetRegString(platform, kSettingsKey, "pat", plan.pat); });
  }
}

}  // namespace zelmora
