// zelmora.exe: no window of its own; the startup sequence ends the process.
#include <windows.h>

#include "launcher/startup.h"
#include "platform/system_platform.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  const std::unique_ptr<zelmora::SystemPlatform> platform =
      zelmora::MakeSystemPlatform();
  zelmora::FormLoad(*platform);
}
