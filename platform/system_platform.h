// The platform of the system the program runs on: Win32 on Windows, POSIX
// on the build host.
#pragma once

#include <memory>

#include "platform/platform.h"

namespace zelmora {

// A platform that owns its concerns: passed wherever a `Platform&` is
// asked for, for as long as it lives.
class SystemPlatform : public Platform {
 public:
  struct Concerns {
    std::unique_ptr<Locale> locale;
    std::unique_ptr<Registry> registry;
    std::unique_ptr<Files> files;
    std::unique_ptr<ShellFiles> shell_files;
    std::unique_ptr<Desktop> desktop;
    std::unique_ptr<Processes> processes;
    std::unique_ptr<Console> console;
    std::unique_ptr<Clock> clock;
    std::unique_ptr<SystemFacts> system;
  };

  explicit SystemPlatform(Concerns concerns)
      : Platform(*concerns.locale, *concerns.registry, *concerns.files,
                 *concerns.shell_files, *concerns.desktop, *concerns.processes,
                 *concerns.console, *concerns.clock, *concerns.system),
        concerns_(std::move(concerns)) {}
  // Its bundle points into it: copies would outlive what they point to.
  SystemPlatform(const SystemPlatform&) = delete;
  SystemPlatform& operator=(const SystemPlatform&) = delete;

 private:
  Concerns concerns_;
};

std::unique_ptr<SystemPlatform> MakeSystemPlatform();

// The system's platform of this process, made at its first use and never
// destroyed: a call given up on (a share that stopped answering) may still
// run on a worker and use it while the process ends.
Platform& ProcessPlatform();

}  // namespace zelmora
