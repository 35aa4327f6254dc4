// zelmora-admin: the companion tool for administrators and support.
#include <iostream>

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
  // The process's platform outlives main: status gives the share a start's
  // 5 seconds, and a call it gave up on may still use the platform while
  // the process ends.
  return zelmora::admin::RunAdminTool(zelmora::ConsoleArguments(argc, argv),
                                      kWindowsBuild, zelmora::ProcessPlatform,
                                      std::cout, std::cerr);
}
