// This program. The host starts no programs for a user and has no session
// whose programs share named locks.
#include <unistd.h>

#include <cstdlib>

#include "platform/posix_internal.h"

namespace zelmora {
namespace posix {
namespace {

class PosixProcesses final : public Processes {
 public:
  std::unique_ptr<Process> StartProcess(const std::string&, WindowMode,
                                        ProcessOutput,
                                        uint32_t* error) override {
    *error = kErrorNotSupported;
    return nullptr;
  }
  [[noreturn]] void ExitProcess(int code) override { std::exit(code); }
  std::unique_ptr<Lock> TryLock(const std::string&, uint32_t* error) override {
    *error = kErrorNotSupported;
    return nullptr;
  }
  std::string ModulePath() override {
    char buffer[4096];
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : "";
  }
  std::string CommandArguments() override { return ""; }
  // The host's shell makes no copies (posix_absent.cpp): nothing asks.
  uint64_t TransferredBytes() override { return 0; }
};

}  // namespace

}  // namespace posix

std::unique_ptr<Processes> concerns::MakeProcesses() {
  return std::make_unique<posix::PosixProcesses>();
}

}  // namespace zelmora
