// Waiting while a file of the network folder is in use: starts hold the
// master open for a moment while they read it, and Access opened on the
// network database holds it until it closes. The retrying itself is
// common/retry.h's.
#pragma once

#include <cstdint>
#include <string>

#include "common/retry.h"
#include "launcher/version_record.h"
#include "platform/platform.h"

namespace zelmora::admin {

// How long a master in use, or another administrator's run holding the
// network folder, is waited for when --wait does not say.
inline constexpr uint32_t kDefaultWaitMs = 30000;

// The version a copy records, read as every start reads it; a copy held
// exclusively is waited for up to `wait_ms`. Raises the engine's Failure.
VersionRecord ReadVersionWaiting(Platform& platform, const std::string& path,
                                 uint32_t wait_ms);

// The master stayed in use for `wait_ms`: raises Failure with `number`.
[[noreturn]] void ThrowHeld(long number, uint32_t wait_ms);

}  // namespace zelmora::admin
