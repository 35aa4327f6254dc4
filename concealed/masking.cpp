#include "concealed/masking.h"

#include "common/failure.h"
#include "common/failure_numbers.h"

namespace zelmora {
namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Exclusive-or with the key, walked backwards from its second-to-last
// character: positions 3, 2, 1, 4, 3, ... for a 4-character key.
std::string CombineWithKey(const std::string& text, const std::string& key) {
  std::string out;
  out.reserve(text.size());
  const size_t length = key.size();
  size_t position = length;
  for (char c : text) {
    position = position <= 1 ? length : position - 1;
    out += static_cast<char>(c ^ key[position - 1]);
  }
  return out;
}

}  // namespace

std::string Hex(const std::string& bytes) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    out += kDigits[b >> 4];
    out += kDigits[b & 15];
  }
  return out;
}

std::string Unhex(const std::string& hex) {
  if (hex.size() % 2 != 0) {
    throw Failure(kMaskedValueInvalid,
                  "masked value has an odd number of hexadecimal digits");
  }
  std::string out;
  out.reserve(hex.size() / 2);
  for (size_t i = 0; i < hex.size(); i += 2) {
    const int high = HexDigit(hex[i]);
    const int low = HexDigit(hex[i + 1]);
    if (high < 0 || low < 0) {
      throw Failure(kMaskedValueInvalid,
                    "masked value holds a character that is not a hexadecimal "
                    "digit");
    }
    out += static_cast<char>(high * 16 + low);
  }
  return out;
}

std::string Unmask(const std::string& masked, const std::string& key,
                   int filler) {
  if (key.empty()) throw Failure(kMaskedValueInvalid, "mask key is empty");
  std::string bytes = Unhex(masked);
  if (filler < 0 || bytes.size() < static_cast<size_t>(filler)) {
    throw Failure(kMaskedValueInvalid,
                  "masked value is shorter than its filler characters");
  }
  bytes.resize(bytes.size() - static_cast<size_t>(filler));
  return CombineWithKey(bytes, key);
}

std::string Mask(const std::string& plain, const std::string& key,
                 const std::string& filler_bytes) {
  if (key.empty()) throw Failure(kMaskedValueInvalid, "mask key is empty");
  return Hex(CombineWithKey(plain, key) + filler_bytes);
}

std::string UnShift(const std::string& shifted_hex, int multiple) {
  const std::string bytes = Unhex(shifted_hex);
  std::string out;
  out.reserve(bytes.size());
  long k = 0;
  for (auto it = bytes.rbegin(); it != bytes.rend(); ++it) {
    ++k;
    long code = static_cast<unsigned char>(*it) - (multiple * k) % 256;
    while (code < 0) code += 256;
    out += static_cast<char>(code % 256);
  }
  return out;
}

}  // namespace zelmora
