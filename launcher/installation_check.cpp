#include "launcher/installation_check.h"

#include "installation/active_installation.h"
#include "launcher/messages.h"

namespace zelmora {

void RequireInstallation(Platform& platform) {
  const BlockState state = ActiveBlock().state;
  if (state == BlockState::kConfigured) return;
  platform.desktop().MessageBox(state == BlockState::kUnconfigured
                                    ? messages::kNotConfigured
                                    : messages::kInstallationDamaged,
                                messages::kTitle, messages::kOkOnly);
  EndProcess(platform, 0);
}

}  // namespace zelmora
