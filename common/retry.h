// Trying again while what stands in the way is expected to go: a file that
// another program holds open for a moment, a lock another run holds.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/platform.h"

namespace zelmora {

// The pause between two attempts.
inline constexpr uint32_t kRetryPauseMs = 50;

// Calls `attempt` until it returns true (done, or failed in a way that
// waiting does not mend), pausing between attempts, for at most `wait_ms`
// by the clock from the first attempt: the time the attempts themselves
// take counts, so a share that answers slowly does not stretch the wait.
// At least one attempt is made. False when the time ran out and the last
// attempt still wanted another.
bool RetryWithin(Platform& platform, uint32_t wait_ms,
                 const std::function<bool()>& attempt);

// What the platform answers for a file another program holds open: a start
// reading the master, Access holding it exclusively. Windows also answers
// "access denied" for a file whose removal waits for its last handle.
bool InUse(uint32_t error);

// Repeats `attempt` (0 or an error) while it fails with a file in use, as
// RetryWithin does. Returns the last attempt's result.
uint32_t RetryWhileInUse(Platform& platform, uint32_t wait_ms,
                         const std::function<uint32_t()>& attempt);

}  // namespace zelmora
