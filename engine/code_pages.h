// The single-byte Windows code pages a Jet 3 database may declare, as
// Windows converts them. Code page 1256 lives with the program's own text
// helpers (common/text.h); the double-byte code pages are left to the
// system (Locale::FromCodePage).
#pragma once

#include <cstdint>

namespace zelmora::engine {

// The characters of bytes 0x80 to 0xFF in code page `code_page`, or null
// when the engine has no table of it. Bytes below 0x80 are ASCII in all of
// them. Like Windows, bytes without a character of their own map to the
// C1 control of the same number or to a private-use character, so every
// byte reads as something and nothing is lost.
const char16_t* CodePageHighHalf(uint16_t code_page);

}  // namespace zelmora::engine
