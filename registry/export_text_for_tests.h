// Export files as the Registry Editor writes them, for the tests.
#pragma once

#include <string>

#include "common/text.h"
#include "tests/support/only_in_tests.h"

namespace zelmora {

// `text` as UTF-16LE with the byte-order mark of the "Version 5.00" form.
inline std::string Utf16Export(const std::string& text) {
  std::string bytes = "\xFF\xFE";
  for (char16_t unit : Utf8ToUtf16(text)) {
    bytes += static_cast<char>(unit & 0xFF);
    bytes += static_cast<char>(unit >> 8);
  }
  return bytes;
}

}  // namespace zelmora
