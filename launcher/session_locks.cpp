#include "launcher/session_locks.h"

#include <cstdio>

#include "common/text.h"

namespace zelmora {
namespace {

// Another start holds such a lock for a few reads and writes of a small
// local file.
constexpr uint32_t kRetryMs = 10;

}  // namespace

std::string SessionLockName(const std::string& what, const std::string& path) {
  // Lock names cannot hold backslashes, and paths ignore the case of their
  // letters: the name carries a hash of the path in capitals (FNV-1a).
  uint64_t hash = 14695981039346656037u;
  for (const unsigned char c : AsciiUpper(path)) {
    hash = (hash ^ c) * 1099511628211u;
  }
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx",
                static_cast<unsigned long long>(hash));
  return what + " " + hex;
}

std::unique_ptr<Lock> WaitForSessionLock(Platform& platform,
                                         const std::string& name,
                                         uint64_t until_ms, uint32_t* error) {
  for (;;) {
    std::unique_ptr<Lock> lock = platform.processes().TryLock(name, error);
    if (lock || *error != kErrorLockViolation ||
        platform.clock().Milliseconds() >= until_ms) {
      return lock;
    }
    platform.clock().Sleep(kRetryMs);
  }
}

}  // namespace zelmora
