#include "platform/system_platform.h"

#include "platform/system_concerns.h"

namespace zelmora {

std::unique_ptr<SystemPlatform> MakeSystemPlatform() {
  return std::make_unique<SystemPlatform>(SystemPlatform::Concerns{
      concerns::MakeLocale(), concerns::MakeRegistry(), concerns::MakeFiles(),
      concerns::MakeShellFiles(), concerns::MakeDesktop(),
      concerns::MakeProcesses(), concerns::MakeConsole(), concerns::MakeClock(),
      concerns::MakeSystemFacts()});
}

Platform& ProcessPlatform() {
  static SystemPlatform* const platform = MakeSystemPlatform().release();
  return *platform;
}

}  // namespace zelmora
