// Text as the two file versions store it. Jet 3 keeps 8-bit text in the
// database's code page; Jet 4 keeps UCS-2, optionally in its compressed form
// (a 0xFF 0xFE prefix, then runs of one-byte characters and of two-byte
// characters separated by 0x00 switches). Inside the program text is UTF-8.
#pragma once

#include <cstdint>
#include <string>

#include "engine/bytes.h"
#include "platform/locale.h"

namespace zelmora::engine {

// Jet 4 text (compressed or not) to UTF-8.
std::string DecodeUcs2Text(Bytes stored);
// UTF-8 to Jet 4 text; with `allow_compression` the compressed form is used
// whenever it is valid and shorter.
std::string EncodeUcs2Text(const std::string& text, bool allow_compression);

// 8-bit text of code page `code_page` to UTF-8, for the single-byte Windows
// code pages (874, 1250 to 1258); anything else is read as 1256, the code
// page of the databases this engine serves.
std::string DecodeCodePageText(const std::string& bytes, uint16_t code_page);
bool IsSingleByteCodePage(uint16_t code_page);

// Jet 3 text of one database: in the code page its header declares. The
// engine knows the single-byte Windows code pages; `system`, when given,
// converts the others it knows (the double-byte ones of East Asian
// Windows). A code page neither knows is read as 1256.
class CodePageText {
 public:
  CodePageText() = default;
  CodePageText(uint16_t declared, Locale* system);

  std::string Decode(const std::string& bytes) const;
  uint16_t code_page() const { return code_page_; }

 private:
  uint16_t code_page_ = kDefaultCodePage;
  Locale* system_ = nullptr;  // set only when it converts code_page_

  static constexpr uint16_t kDefaultCodePage = 1256;
};

}  // namespace zelmora::engine
