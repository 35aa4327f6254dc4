#include "admin/in_use_wait.h"

#include <optional>

#include "common/failure.h"
#include "engine/db_engine.h"
#include "engine/engine_failure.h"

namespace zelmora::admin {

VersionRecord ReadVersionWaiting(Platform& platform, const std::string& path,
                                 uint32_t wait_ms) {
  VersionRecord record;
  std::optional<Failure> failed;
  RetryWithin(platform, wait_ms, [&] {
    try {
      engine::DbEngine dao(platform);
      record = ReadVersionOf(dao, path);
      failed.reset();
    } catch (const Failure& failure) {
      failed = failure;
      return failure.number() != engine::kFileInUse;
    }
    return true;
  });
  if (failed) throw *failed;
  return record;
}

// Windows answers "access denied" also when replacing is not permitted at
// all, which a wait cannot tell from a file in use.
void ThrowHeld(long number, uint32_t wait_ms) {
  throw Failure(number,
                WithError("zelmora.mde stayed in use for " +
                              std::to_string(wait_ms / 1000) + " s",
                          static_cast<uint32_t>(number)) +
                    ": another program holds it open, as Access opened on "
                    "the network database does until it closes" +
                    (number == kErrorAccessDenied
                         ? std::string(", or replacing it is not permitted")
                         : std::string()) +
                    "; nothing was changed");
}

}  // namespace zelmora::admin
