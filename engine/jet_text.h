// Text as the two file versions store it. Jet 3 keeps 8-bit text in the
// database's code page; Jet 4 keeps UCS-2, optionally in its compressed form
// (a 0xFF 0xFE prefix, then runs of one-byte characters and of two-byte
// characters separated by 0x00 switches). Inside the program text is UTF-8.
#pragma once

#include <cstdint>
#include <string>

#include "engine/bytes.h"

namespace zelmora::engine {

// Jet 4 text (compressed or not) to UTF-8.
std::string DecodeUcs2Text(Bytes stored);
// UTF-8 to Jet 4 text; with `allow_compression` the compressed form is used
// whenever it is valid and shorter.
std::string EncodeUcs2Text(const std::string& text, bool allow_compression);

// 8-bit text of code page `code_page` to UTF-8. 1252 and 1256 are known;
// anything else is read as 1256, the code page of the databases this engine
// serves.
std::string DecodeCodePageText(const std::string& bytes, uint16_t code_page);

}  // namespace zelmora::engine
