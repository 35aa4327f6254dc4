// String values addressed by key path ("HKEY_CURRENT_USER\SOFTWARE\ZAV\x").
//
// A key path without a backslash raises Failure (see SplitKeyPath); an
// unknown root name maps to no key, so the platform refuses every call.
// Every key an operation opens or creates is closed before it returns.
#pragma once

#include <string>

#include "platform/platform.h"

namespace zelmora {

// The value's text, or "" when the key or value is missing or unreadable.
std::string GetRegString(Platform& platform, const std::string& key_path,
                         const std::string& name);

// Stores `text` as REG_SZ, creating the key when needed. Returns the first
// non-zero status of the create and the store (0 on success); the launcher
// itself never looks at it.
long SetRegString(Platform& platform, const std::string& key_path,
                  const std::string& name, const std::string& text);

// The open's status plus the delete's status (the delete is only tried once
// the key opened, so at most one of them is non-zero).
long DeleteRegValue(Platform& platform, const std::string& key_path,
                    const std::string& name);

// Removes the key itself (it must have no subkeys); result as above.
long DeleteRegKey(Platform& platform, const std::string& key_path);

// The platform's status for the value's presence: 0 when the key opens and
// the value exists, otherwise the failing call's status. Lets a tool tell an
// empty value from a missing one, which GetRegString does not.
long RegValueStatus(Platform& platform, const std::string& key_path,
                    const std::string& name);

}  // namespace zelmora
