// What the build host does not have: a registry, the shell, a desktop,
// named locks of a session, programs started for a user. Each answers as
// a system without it would.
#include <cstdlib>
#include <iostream>

#include "platform/posix_internal.h"

namespace zelmora {
namespace posix {
namespace {

class NoRegistry final : public Registry {
 public:
  long RegOpenKey(RegKey, const std::string&, RegKey*) override {
    return kErrorNotSupported;
  }
  long RegCreateKey(RegKey, const std::string&, RegKey*) override {
    return kErrorNotSupported;
  }
  long RegQueryValue(RegKey, const std::string&, std::string*,
                     uint32_t*) override {
    return kErrorNotSupported;
  }
  long RegSetValue(RegKey, const std::string&, uint32_t,
                   const std::string&) override {
    return kErrorNotSupported;
  }
  long RegDeleteValue(RegKey, const std::string&) override {
    return kErrorNotSupported;
  }
  long RegDeleteKey(RegKey, const std::string&) override {
    return kErrorNotSupported;
  }
  long RegCloseKey(RegKey) override { return kErrorNotSupported; }
};

// Profile files read as empty and are never written.
class NoShellFiles final : public ShellFiles {
 public:
  ShellOutcome ShellFileOperation(const ShellOperation&) override {
    return {static_cast<int>(kErrorNotSupported), false};
  }
  uint32_t GetProfileString(const std::string&, const std::string&,
                            const std::string&, const std::string&, uint32_t,
                            std::string* text) override {
    text->clear();
    return 0;
  }
  bool WriteProfileString(const std::string&, const std::string&,
                          const std::string&, const std::string&) override {
    return false;
  }
};

// A message box is a line on standard error, answered with OK.
class NoDesktop final : public Desktop {
 public:
  int MessageBox(const std::string& text, const std::string& title,
                 uint32_t) override {
    std::cerr << title << ": " << text << '\n';
    return 1;
  }
  void ProcessPendingEvents() override {}
  uint32_t ReadShortcut(const std::string&, Shortcut*) override {
    return kErrorNotSupported;
  }
  uint32_t WriteShortcut(const std::string&, const Shortcut&) override {
    return kErrorNotSupported;
  }
};

}  // namespace

}  // namespace posix

std::unique_ptr<Registry> concerns::MakeRegistry() {
  return std::make_unique<posix::NoRegistry>();
}
std::unique_ptr<ShellFiles> concerns::MakeShellFiles() {
  return std::make_unique<posix::NoShellFiles>();
}
std::unique_ptr<Desktop> concerns::MakeDesktop() {
  return std::make_unique<posix::NoDesktop>();
}

}  // namespace zelmora
