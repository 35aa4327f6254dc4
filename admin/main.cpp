// zelmora-admin: the companion tool for administrators and support.
#include <iostream>
#include <memory>

#include "admin/dispatch.h"
#include "platform/console_arguments.h"
#include "platform/system_platform.h"

int main(int argc, char** argv) {
  zelmora::PrepareConsole();
#ifdef _WIN32
  constexpr bool kWindowsBuild = true;
#else
  constexpr bool kWindowsBuild = false;
#endif
  std::unique_ptr<zelmora::SystemPlatform> platform;
  return zelmora::admin::RunAdminTool(
      zelmora::ConsoleArguments(argc, argv), kWindowsBuild,
      [&]() -> zelmora::Platform& {
        if (!platform) platform = zelmora::MakeSystemPlatform();
        return *platform;
      },
      std::cout, std::cerr);
}
