// The concerns of the system the program runs on, one factory each: the
// win32_*.cpp files make them on Windows, the posix_*.cpp files on the
// build host, and MakeSystemPlatform bundles them (system_platform.cpp).
#pragma once

#include <memory>

#include "platform/platform.h"

namespace zelmora {
namespace concerns {

std::unique_ptr<Locale> MakeLocale();
std::unique_ptr<Registry> MakeRegistry();
std::unique_ptr<Files> MakeFiles();
std::unique_ptr<ShellFiles> MakeShellFiles();
std::unique_ptr<Desktop> MakeDesktop();
std::unique_ptr<Processes> MakeProcesses();
std::unique_ptr<Console> MakeConsole();
std::unique_ptr<Clock> MakeClock();
std::unique_ptr<SystemFacts> MakeSystemFacts();

}  // namespace concerns
}  // namespace zelmora
