#include "admin/in_use_wait.h"

#include "common/failure.h"
#include "engine/db_engine.h"

namespace zelmora::admin {
namespace {

constexpr uint32_t kRetryStepMs = 50;

}  // namespace

bool InUse(uint32_t error) {
  return error == kErrorSharingViolation || error == kErrorLockViolation ||
         error == kErrorAccessDenied;
}

uint32_t RetryWhileInUse(Platform& platform, uint32_t wait_ms,
                         const std::function<uint32_t()>& attempt) {
  for (uint32_t waited = 0;; waited += kRetryStepMs) {
    const uint32_t error = attempt();
    if (error == 0 || !InUse(error) || waited >= wait_ms) return error;
    platform.clock().Sleep(kRetryStepMs);
  }
}

VersionRecord ReadVersionWaiting(Platform& platform, const std::string& path,
                                 uint32_t wait_ms) {
  for (uint32_t waited = 0;; waited += kRetryStepMs) {
    try {
      engine::DbEngine dao(platform);
      return ReadVersionOf(dao, path);
    } catch (const Failure& failure) {
      if (failure.number() != kEngineFileInUse || waited >= wait_ms) throw;
    }
    platform.clock().Sleep(kRetryStepMs);
  }
}

// Windows answers "access denied" also when replacing is not permitted at
// all, which a wait cannot tell from a file in use.
void ThrowHeld(long number, uint32_t wait_ms) {
  throw Failure(number,
                "zelmora.mde stayed in use for " +
                    std::to_string(wait_ms / 1000) + " s (error " +
                    std::to_string(number) +
                    "): another program holds it open, as Access opened on "
                    "the network database does until it closes" +
                    (number == kErrorAccessDenied
                         ? std::string(", or replacing it is not permitted")
                         : std::string()) +
                    "; nothing was changed");
}

}  // namespace zelmora::admin
