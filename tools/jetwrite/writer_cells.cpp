/*
 * Turns the text of one input cell into the value or stored bytes its column type needs, and
 * throws WriterError quoting the cell when the text does not fit the type. Every parser trims
 * spaces first. Currency and scaled decimals both go through ScaledDigits, which gives an unsigned
 * digit string at the column's scale, already rounded, and then pack it as a 64-bit or 128-bit
 * binary integer. GUIDs check their dash positions and then reuse ParseHex for the 32 digits.
 */
#include "tools/jetwrite/writer_cells.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/text.h"
#include "engine/bytes.h"
#include "engine/value.h"
#include "tools/jetwrite/jet_writer.h"

namespace zelmora::engine::cells {
namespace {

// Being [[noreturn]] lets ParseBoolean end on a call to Fail without a return statement.
[[noreturn]] void Fail(const std::string& message) {
  throw WriterError(message);
}

std::string Trimmed(const std::string& text) { return TrimSpaces(text); }

// A decimal text as digits of a whole number scaled by 10^scale, rounded
// half away from zero. Returns the digits without sign.
std::string ScaledDigits(const std::string& cell, int scale, bool* negative) {
  std::string text = Trimmed(cell);
  *negative = !text.empty() && text[0] == '-';
  if (!text.empty() && (text[0] == '-' || text[0] == '+')) text.erase(0, 1);
  const size_t point = text.find('.');
  std::string whole = text.substr(0, point);
  std::string fraction =
      point == std::string::npos ? "" : text.substr(point + 1);
  // One of the two parts may be empty, so ".5" and "5." are accepted while "." and "" are not. A
  // second point stays inside `fraction` and fails the digit check.
  if ((whole.empty() && fraction.empty()) ||
      whole.find_first_not_of("0123456789") != std::string::npos ||
      fraction.find_first_not_of("0123456789") != std::string::npos) {
    Fail("'" + cell + "' is not a decimal number");
  }
  bool round_up = false;
  // Only the first dropped digit decides rounding. At scale 2, "1.235" keeps "23" and rounds up
  // because of the '5'.
  if (fraction.size() > static_cast<size_t>(scale)) {
    round_up = fraction[static_cast<size_t>(scale)] >= '5';
    fraction.resize(static_cast<size_t>(scale));
  }
  // Pads to exactly `scale` digits. At scale 4, "1.5" gives fraction "5000" and digits "15000".
  fraction.append(static_cast<size_t>(scale) - fraction.size(), '0');
  std::string digits = whole + fraction;
  // The carry runs through trailing nines. At scale 2, "9.996" gives "999", which becomes "1000";
  // when every digit is 9, a '1' is inserted in front.
  if (round_up) {
    size_t i = digits.size();
    while (i > 0 && digits[i - 1] == '9') digits[--i] = '0';
    if (i == 0) {
      digits.insert(digits.begin(), '1');
    } else {
      ++digits[i - 1];
    }
  }
  // The min covers an all-zero string, where find_first_not_of returns npos.
  digits.erase(0, std::min(digits.find_first_not_of('0'), digits.size()));
  // Zero is never negative, so "-0.00004" at scale 4 gives "0" with no sign.
  if (digits.empty()) {
    digits = "0";
    *negative = false;
  }
  return digits;
}

}  // namespace

int64_t ParseInteger(const std::string& cell, int64_t low, int64_t high) {
  const std::string text = Trimmed(cell);
  errno = 0;
  char* end = nullptr;
  // strtoll accepts a leading '+'. errno catches values beyond long long before the range check.
  const long long value = std::strtoll(text.c_str(), &end, 10);
  if (text.empty() || *end != '\0' || errno != 0 || value < low ||
      value > high) {
    Fail("'" + cell + "' is not a whole number from " + std::to_string(low) +
         " to " + std::to_string(high));
  }
  return value;
}

double ParseReal(const std::string& cell) {
  const std::string text = Trimmed(cell);
  char* end = nullptr;
  const double value = std::strtod(text.c_str(), &end);
  // strtod also accepts exponents such as "1e3". isfinite rejects "inf", "nan" and results that
  // overflow to infinity.
  if (text.empty() || *end != '\0' || !std::isfinite(value)) {
    Fail("'" + cell + "' is not a number");
  }
  return value;
}

void PutCurrency(const std::string& cell, uint8_t* at) {
  bool negative = false;
  const std::string digits = ScaledDigits(cell, 4, &negative);
  // Both strings have 19 digits, so comparing them as strings compares them as numbers. The
  // negative limit is one larger, because it is the magnitude of the lowest int64.
  const char* limit = negative ? "9223372036854775808" : "9223372036854775807";
  if (digits.size() > 19 || (digits.size() == 19 && digits > limit)) {
    Fail("'" + cell + "' is out of range for currency");
  }
  const uint64_t magnitude = std::strtoull(digits.c_str(), nullptr, 10);
  // Unsigned negation gives the two's-complement bits. "-1" scales to 10000 and is stored as 2^64
  // - 10000.
  const uint64_t units = negative ? 0 - magnitude : magnitude;
  Put32(at, static_cast<uint32_t>(units));
  Put32(at + 4, static_cast<uint32_t>(units >> 32));
}

void PutNumeric(const std::string& cell, uint8_t precision, uint8_t scale,
                uint8_t* at) {
  bool negative = false;
  const std::string digits = ScaledDigits(cell, scale, &negative);
  // Precision counts digits after scaling. With precision 5 and scale 2, "123.456" becomes "12346"
  // and fits, but "1234.5" becomes "123450" and fails.
  if (digits.size() > precision) {
    Fail("'" + cell + "' has more digits than precision " +
         std::to_string(precision));
  }
  uint32_t words[4] = {0, 0, 0, 0};  // least significant first
  // Each digit multiplies the 128-bit value, kept in four words, by ten and adds the digit,
  // carrying each word's high half into the next word.
  for (char digit : digits) {
    uint64_t carry = static_cast<uint64_t>(digit - '0');
    for (uint32_t& word : words) {
      const uint64_t product = static_cast<uint64_t>(word) * 10 + carry;
      word = static_cast<uint32_t>(product);
      carry = product >> 32;
    }
  }
  // One sign byte, then the words from most significant to least, as the header states.
  at[0] = negative ? 0x80 : 0x00;
  for (int i = 0; i < 4; ++i) Put32(at + 1 + 4 * i, words[3 - i]);
}

double ParseDate(const std::string& cell) {
  const std::string text = Trimmed(cell);
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  char extra = 0;
  double ole = 0;
  // %4d and %2d also accept shorter fields, so the exact length rejects forms like YYYY-M-D. The
  // trailing %c turns any extra text into a fourth or seventh conversion, so such text fails the
  // count check.
  const bool date_only = std::sscanf(text.c_str(), "%4d-%2d-%2d%c", &year,
                                     &month, &day, &extra) == 3 &&
                         text.size() == 10;
  const bool date_time =
      std::sscanf(text.c_str(), "%4d-%2d-%2d %2d:%2d:%2d%c", &year, &month,
                  &day, &hour, &minute, &second, &extra) == 6 &&
      text.size() == 19;
  // A false result from MakeOleDate also rejects the cell, even when its shape is right.
  if ((!date_only && !date_time) ||
      !MakeOleDate(year, month, day, hour, minute, second, &ole)) {
    Fail("'" + cell + "' is not a date (YYYY-MM-DD or YYYY-MM-DD HH:MM:SS)");
  }
  return ole;
}

bool ParseBoolean(const std::string& cell) {
  const std::string text = AsciiUpper(Trimmed(cell));
  // AsciiUpper makes the comparison case-insensitive. "-1" and yes/no are also accepted, and blank
  // text counts as false.
  if (text == "1" || text == "-1" || text == "TRUE" || text == "YES") {
    return true;
  }
  if (text == "0" || text == "FALSE" || text == "NO" || text.empty()) {
    return false;
  }
  Fail("'" + cell + "' is not a Boolean (1, 0, true, false)");
}

std::string ParseHex(const std::string& cell) {
  const std::string text = Trimmed(cell);
  // Odd lengths are rejected, and empty text yields no bytes.
  if (text.size() % 2 != 0) Fail("'" + cell + "' is not hexadecimal bytes");
  std::string bytes;
  for (size_t i = 0; i < text.size(); i += 2) {
    char pair[3] = {text[i], text[i + 1], 0};
    char* end = nullptr;
    const long value = std::strtol(pair, &end, 16);
    // strtol alone would accept a sign or space as the first character, as in "-1" or " f". The
    // isxdigit check rejects these, and `end` catches a bad second character.
    if (*end != '\0' || !std::isxdigit(static_cast<unsigned char>(pair[0]))) {
      Fail("'" + cell + "' is not hexadecimal bytes");
    }
    bytes.push_back(static_cast<char>(value));
  }
  return bytes;
}

void PutGuid(const std::string& cell, uint8_t* at) {
  std::string text = Trimmed(cell);
  // The braces are optional, and the bare 36-character form is accepted too.
  if (text.size() == 38 && text.front() == '{' && text.back() == '}') {
    text = text.substr(1, 36);
  }
  if (text.size() != 36 || text[8] != '-' || text[13] != '-' ||
      text[18] != '-' || text[23] != '-') {
    Fail("'" + cell + "' is not a GUID");
  }
  std::string hex = text;
  hex.erase(std::remove(hex.begin(), hex.end(), '-'), hex.end());
  const std::string raw = ParseHex(hex);
  // The first three groups are stored little-endian.
  const int order[16] = {3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15};
  // Reverses the four bytes of the first group, swaps the two bytes of the second and of the
  // third, and copies the last eight unchanged.
  for (int i = 0; i < 16; ++i) at[i] = static_cast<uint8_t>(raw[order[i]]);
}

}  // namespace zelmora::engine::cells
