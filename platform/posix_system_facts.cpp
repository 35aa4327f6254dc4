// The build host's folders and names. It has no system folder of its own
// for 32-bit programs, no desktop for every user, and nobody here is a
// Windows administrator.
#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/posix_internal.h"

namespace zelmora {
namespace posix {
namespace {

class PosixSystemFacts final : public SystemFacts {
 public:
  std::string SystemDirectory() override { return "/"; }
  std::string ProgramsSystemDirectory() override { return SystemDirectory(); }
  std::string TempDirectory() override {
    const char* tmp = std::getenv("TMPDIR");
    return std::string(tmp && *tmp ? tmp : "/tmp") + "/";
  }
  std::string CommonDesktopDirectory() override { return ""; }
  std::string ComputerName() override {
    char buffer[256] = {};
    if (::gethostname(buffer, sizeof buffer - 1) != 0) return "";
    return buffer;
  }
  // The environment's word, as Wine takes it too: the password database
  // cannot be read from a statically linked program.
  std::string WindowsUserName() override {
    for (const char* name : {"USER", "LOGNAME"}) {
      const char* value = std::getenv(name);
      if (value && *value) return value;
    }
    return "";
  }
  AdminRights AdministratorRights() override { return AdminRights::kLacking; }
  uint32_t RandomBytes(void* buffer, size_t size) override {
    auto* at = static_cast<unsigned char*>(buffer);
    while (size > 0) {
      const ssize_t got = ::getrandom(at, size, 0);
      if (got < 0) {
        if (errno == EINTR) continue;
        return FromErrno(errno);
      }
      at += got;
      size -= static_cast<size_t>(got);
    }
    return 0;
  }
};

}  // namespace

}  // namespace posix

std::unique_ptr<SystemFacts> concerns::MakeSystemFacts() {
  return std::make_unique<posix::PosixSystemFacts>();
}

}  // namespace zelmora
