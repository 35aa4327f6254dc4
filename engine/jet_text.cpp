#include "engine/jet_text.h"

#include "common/text.h"

namespace zelmora::engine {
namespace {

// Code page 1252's characters for bytes 0x80..0x9F (0 where undefined).
constexpr char16_t kCp1252High[32] = {
    0x20ac, 0,      0x201a, 0x0192, 0x201e, 0x2026, 0x2020, 0x2021,
    0x02c6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017d, 0,
    0,      0x2018, 0x2019, 0x201c, 0x201d, 0x2022, 0x2013, 0x2014,
    0x02dc, 0x2122, 0x0161, 0x203a, 0x0153, 0,      0x017e, 0x0178};

std::string Cp1252ToUtf8(const std::string& bytes) {
  std::u16string units;
  units.reserve(bytes.size());
  for (unsigned char c : bytes) {
    char16_t unit = c;
    if (c >= 0x80 && c < 0xa0) unit = kCp1252High[c - 0x80];
    units.push_back(unit == 0 ? char16_t{0xfffd} : unit);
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
  if (code_page == 1252) return Cp1252ToUtf8(bytes);
  return Cp1256ToUtf8(bytes);
}

}  // namespace zelmora::engine
