#include "common/retry.h"

#include <algorithm>

namespace zelmora {

bool RetryWithin(Platform& platform, uint32_t wait_ms,
                 const std::function<bool()>& attempt) {
  Clock& clock = platform.clock();
  const uint64_t began = clock.Milliseconds();
  for (;;) {
    if (attempt()) return true;
    const uint64_t waited = clock.Milliseconds() - began;
    if (waited >= wait_ms) return false;
    clock.Sleep(static_cast<uint32_t>(
        std::min<uint64_t>(kRetryPauseMs, wait_ms - waited)));
  }
}

bool InUse(uint32_t error) {
  return error == kErrorSharingViolation || error == kErrorLockViolation ||
         error == kErrorAccessDenied;
}

uint32_t RetryWhileInUse(Platform& platform, uint32_t wait_ms,
                         const std::function<uint32_t()>& attempt) {
  uint32_t error = 0;
  RetryWithin(platform, wait_ms, [&] {
    error = attempt();
    return !InUse(error);
  });
  return error;
}

}  // namespace zelmora
