// The door between the program and the operating system, one concern per
// interface: text in the system's code pages (Locale), the registry, files,
// the shell's file operations and profile files, the desktop, processes,
// the console, the clock and workers, and facts about the system. Logic
// never calls the system itself.
//
// A `Platform` is the bundle of one object of each concern. It holds them,
// it does not own them: the system's platform owns its concerns
// (system_platform.h), the fake implements all of them itself, and a
// wrapper such as the bounded share replaces only what it guards and hands
// on the rest. Text is UTF-8 everywhere above this seam.
#pragma once

#include <cstdlib>

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/desktop.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/locale.h"
#include "platform/lock.h"
#include "platform/processes.h"
#include "platform/registry.h"
#include "platform/shell_files.h"
#include "platform/system_facts.h"

namespace zelmora {

class Platform {
 public:
  Platform(Locale& locale, Registry& registry, Files& files,
           ShellFiles& shell_files, Desktop& desktop, Processes& processes,
           Console& console, Clock& clock, SystemFacts& system)
      : locale_(&locale),
        registry_(&registry),
        files_(&files),
        shell_files_(&shell_files),
        desktop_(&desktop),
        processes_(&processes),
        console_(&console),
        clock_(&clock),
        system_(&system) {}

  Locale& locale() const { return *locale_; }
  Registry& registry() const { return *registry_; }
  Files& files() const { return *files_; }
  ShellFiles& shell_files() const { return *shell_files_; }
  Desktop& desktop() const { return *desktop_; }
  Processes& processes() const { return *processes_; }
  Console& console() const { return *console_; }
  Clock& clock() const { return *clock_; }
  SystemFacts& system() const { return *system_; }

  // This bundle with its files and the shell's file operations replaced,
  // the rest as they are.
  Platform WithFiles(Files& files, ShellFiles& shell_files) const {
    Platform changed = *this;
    changed.files_ = &files;
    changed.shell_files_ = &shell_files;
    return changed;
  }

 private:
  Locale* locale_;
  Registry* registry_;
  Files* files_;
  ShellFiles* shell_files_;
  Desktop* desktop_;
  Processes* processes_;
  Console* console_;
  Clock* clock_;
  SystemFacts* system_;
};

// Ends the process. Compilers do not carry [[noreturn]] through a virtual
// call, so the abort stands behind it; it is never reached.
[[noreturn]] inline void EndProcess(const Platform& platform, int code) {
  platform.processes().ExitProcess(code);
  std::abort();
}

}  // namespace zelmora
