// Reading a registry string the way the launcher always has: never failing,
// "" for anything that cannot be read.
#pragma once

#include <string>

#include "platform/platform.h"

namespace zelmora {

// The settings' key paths.
inline const std::string kMakerKey = "HKEY_CURRENT_USER\\SOFTWARE\\ZAV\\";
inline const std::string kSettingsKey = kMakerKey + "zelmora";

// The text of value `name` of `root`\`subkey`; the last character is dropped
// only when it is the terminating NUL. Every key opened is closed.
std::string ReadRegText(Platform& platform, RegKey root,
                        const std::string& subkey, const std::string& name);

}  // namespace zelmora
