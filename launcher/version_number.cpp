#include "launcher/version_number.h"

#include <cstdlib>

namespace zelmora {
namespace {

bool Blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool Digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

double LeadingNumber(const std::string& text) {
  // Gather the numeric characters, skipping blanks wherever they stand, then
  // let the C library read exactly that much.
  std::string number;
  bool seen_digit = false, seen_point = false, seen_exponent = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (Blank(c)) continue;
    if ((c == '+' || c == '-') && (number.empty() || number.back() == 'E')) {
      number += c;
    } else if (Digit(c)) {
      number += c;
      seen_digit = true;
    } else if (c == '.' && !seen_point && !seen_exponent) {
      number += c;
      seen_point = true;
    } else if ((c == 'E' || c == 'e' || c == 'D' || c == 'd') && seen_digit &&
               !seen_exponent) {
      number += 'E';
      seen_exponent = true;
    } else {
      break;
    }
  }
  return std::strtod(number.c_str(), nullptr);
}

}  // namespace zelmora
