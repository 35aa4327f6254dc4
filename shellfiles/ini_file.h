// Entries of profile files (sections and keys).
#pragma once

#include <string>

#include "platform/platform.h"

namespace zelmora {

// The platform's outcome is dropped, as it always was.
void WriteIni(Platform& platform, const std::string& file,
              const std::string& section, const std::string& key,
              const std::string& text);

// The entry's text, cut to 254 characters; "" for a missing file, section or
// entry and for an empty entry.
std::string ReadIni(Platform& platform, const std::string& file,
                    const std::string& section, const std::string& key);

}  // namespace zelmora
