#include "admin/shown_text.h"

#include <cstdio>

namespace zelmora::admin {

bool HiddenEffect(uint32_t c) {
  return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x061C || c == 0x200E ||
         c == 0x200F || (c >= 0x2028 && c <= 0x202E) ||
         (c >= 0x2066 && c <= 0x2069);
}

uint32_t CodePointAt(const std::string& text, size_t at, size_t length) {
  const auto byte = [&](size_t n) {
    return static_cast<uint32_t>(static_cast<unsigned char>(text[at + n]));
  };
  if (length == 1) return byte(0);
  uint32_t code_point = byte(0) & (0xFFu >> (length + 1));
  for (size_t n = 1; n < length; ++n) {
    code_point = (code_point << 6) | (byte(n) & 0x3F);
  }
  return code_point;
}

std::string ShownText(const std::string& text) {
  std::string shown;
  char escape[12];
  ForEachCharacter(
      text,
      [&](uint32_t code_point, const std::string& bytes) {
        if (!HiddenEffect(code_point)) {
          shown += bytes;
          return;
        }
        std::snprintf(escape, sizeof escape, "\\u%04x", code_point);
        shown += escape;
      },
      [&](unsigned value) {
        std::snprintf(escape, sizeof escape, "\\x%02x", value);
        shown += escape;
      });
  return shown;
}

}  // namespace zelmora::admin
