#include "engine/jet_text.h"

#include <algorithm>

#include "common/text.h"
#include "engine/code_pages.h"

namespace zelmora::engine {
namespace {

std::string TableToUtf8(const std::string& bytes, const char16_t* high) {
  std::u16string units;
  units.reserve(bytes.size());
  for (unsigned char c : bytes) {
    units.push_back(c < 0x80 ? char16_t{c} : high[c - 0x80]);
  }
  return Utf16ToUtf8(units);
}

}  // namespace

std::string DecodeUcs2Text(Bytes stored) {
  std::u16string units;
  const size_t size = stored.size();
  const uint8_t* data = stored.data();
  if (size >= 2 && data[0] == 0xff && data[1] == 0xfe) {
    bool compressed = true;
    size_t i = 2;
    while (i < size) {
      if (data[i] == 0) {
        compressed = !compressed;
        ++i;
      } else if (compressed) {
        units.push_back(data[i]);
        ++i;
      } else if (i + 1 < size) {
        units.push_back(static_cast<char16_t>(data[i] | (data[i + 1] << 8)));
        i += 2;
      } else {
        break;  // a lone trailing byte carries no character
      }
    }
  } else {
    units.reserve(size / 2);
    for (size_t i = 0; i + 1 < size; i += 2) {
      units.push_back(static_cast<char16_t>(data[i] | (data[i + 1] << 8)));
    }
  }
  return Utf16ToUtf8(units);
}

std::string EncodeUcs2Text(const std::string& text, bool allow_compression) {
  const std::u16string units = Utf8ToUtf16(text);
  std::string plain;
  plain.reserve(units.size() * 2);
  bool compressible = allow_compression && !units.empty();
  for (char16_t unit : units) {
    plain.push_back(static_cast<char>(unit & 0xff));
    plain.push_back(static_cast<char>(unit >> 8));
    // A character whose low byte is 0 would read as a mode switch.
    if ((unit & 0xff) == 0) compressible = false;
  }
  if (!compressible) return plain;
  std::string packed = "\xff\xfe";
  bool one_byte = true;
  for (char16_t unit : units) {
    const bool narrow = unit < 0x100;
    if (narrow != one_byte) {
      packed.push_back('\0');
      one_byte = narrow;
    }
    packed.push_back(static_cast<char>(unit & 0xff));
    if (!narrow) packed.push_back(static_cast<char>(unit >> 8));
  }
  return packed.size() < plain.size() ? packed : plain;
}

std::string DecodeCodePageText(const std::string& bytes, uint16_t code_page) {
  // Names and most values are ASCII, the same in every code page.
  if (std::all_of(bytes.begin(), bytes.end(),
                  [](char c) { return (c & 0x80) == 0; })) {
    return bytes;
  }
  if (const char16_t* high = CodePageHighHalf(code_page)) {
    return TableToUtf8(bytes, high);
  }
  return Cp1256ToUtf8(bytes);
}

bool IsSingleByteCodePage(uint16_t code_page) {
  return code_page == 1256 || CodePageHighHalf(code_page) != nullptr;
}

CodePageText::CodePageText(uint16_t declared, Locale* system) {
  std::string probe;
  if (IsSingleByteCodePage(declared)) {
    code_page_ = declared;
  } else if (system && system->FromCodePage(declared, "", &probe)) {
    code_page_ = declared;
    system_ = system;
  }
}

std::string CodePageText::Decode(const std::string& bytes) const {
  std::string text;
  if (system_ && system_->FromCodePage(code_page_, bytes, &text)) return text;
  return DecodeCodePageText(bytes, code_page_);
}

}  // namespace zelmora::engine
