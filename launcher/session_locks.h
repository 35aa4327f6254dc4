// The locks the starts of one session take for a file of the launcher's
// folder, so that two starts at once never work on it together.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/platform.h"

namespace zelmora {

// The name of the lock `what` for the file at `path`.
std::string SessionLockName(const std::string& what, const std::string& path);

// Takes the lock `name`, waiting while another start holds it until the
// clock reads `until_ms`. Null when it was still held then (`*error` =
// kErrorLockViolation) or the system refused (its error; a system without
// such locks has nothing to wait for).
std::unique_ptr<Lock> WaitForSessionLock(Platform& platform,
                                         const std::string& name,
                                         uint64_t until_ms, uint32_t* error);

}  // namespace zelmora
