// Waiting while a file of the network folder is in use: starts hold the
// master open for a moment while they read it, and Access opened on the
// network database holds it until it closes.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "launcher/version_record.h"
#include "platform/platform.h"

namespace zelmora::admin {

// What a start holding the file open, or Access holding it exclusively,
// makes the platform answer.
bool InUse(uint32_t error);

// Repeats `attempt` while it fails because the file is in use, for at most
// `wait_ms` of pauses. Returns the last error, 0 on success.
uint32_t RetryWhileInUse(Platform& platform, uint32_t wait_ms,
                         const std::function<uint32_t()>& attempt);

// The version a copy records, read as every start reads it; a copy held
// exclusively is waited for up to `wait_ms`. Raises the engine's Failure.
VersionRecord ReadVersionWaiting(Platform& platform, const std::string& path,
                                 uint32_t wait_ms);

// The engine's "held exclusively by another program".
inline constexpr long kEngineFileInUse = 3045;

// The master stayed in use for `wait_ms`: raises Failure with `number`.
[[noreturn]] void ThrowHeld(long number, uint32_t wait_ms);

}  // namespace zelmora::admin
