#include "launcher/request_code.h"

#include "common/failure.h"
#include "common/failure_numbers.h"
#include "installation/active_installation.h"

namespace zelmora {
namespace {

constexpr int kMaxFractionDigits = 9;
constexpr int kMaxPrefixLength = 8;
constexpr int kMaxWidth = 16;
constexpr long kMaxAddend = 999999;

// A non-negative decimal held exactly: digits / 10^scale.
struct Decimal {
  uint64_t digits = 0;
  int scale = 0;
};

[[noreturn]] void BadRule(const char* what) {
  throw Failure(kRequestSettingInvalid,
                std::string("the request code's ") + what + " is out of range");
}

Decimal ParseFraction(const std::string& text) {
  Decimal value;
  int digits = 0;
  bool point = false;
  for (char c : text) {
    if (c == '.' && !point) {
      point = true;
    } else if (c >= '0' && c <= '9') {
      // At most 9 digits, so the value stays below 10^9.
      if (++digits > kMaxFractionDigits) BadRule("fraction");
      value.digits = value.digits * 10 + static_cast<uint64_t>(c - '0');
      if (point) ++value.scale;
    } else {
      BadRule("fraction");
    }
  }
  const bool ends_in_point = !text.empty() && text.back() == '.';
  if (digits == 0 || text.front() == '.' || ends_in_point ||
      value.digits == 0) {
    BadRule("fraction");
  }
  return value;
}

uint64_t PowerOfTen(int exponent) {
  uint64_t power = 1;
  while (exponent-- > 0) power *= 10;
  return power;
}

std::string DecimalText(uint64_t digits, int scale) {
  std::string text = std::to_string(digits);
  if (scale == 0) return text;
  if (text.size() <= static_cast<size_t>(scale)) {
    text.insert(0, static_cast<size_t>(scale) + 1 - text.size(), '0');
  }
  text.insert(text.size() - static_cast<size_t>(scale), 1, '.');
  return text;
}

std::string UpperHex(uint64_t value, int width) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string text;
  do {
    text.insert(text.begin(), kDigits[value % 16]);
    value /= 16;
  } while (value != 0);
  if (text.size() < static_cast<size_t>(width)) {
    text.insert(0, static_cast<size_t>(width) - text.size(), '0');
  }
  return text;
}

}  // namespace

RequestRule InstalledRequestRule() { return ActiveRequestRule(); }

bool IsCalendarDate(const Date& date) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (date.year < 1 || date.year > 9999 || date.month < 1 || date.month > 12) {
    return false;
  }
  const bool leap =
      (date.year % 4 == 0 && date.year % 100 != 0) || date.year % 400 == 0;
  const int days = kDays[date.month - 1] + (date.month == 2 && leap ? 1 : 0);
  return date.day >= 1 && date.day <= days;
}

RequestStages RequestCodeStages(const Date& date, const RequestRule& rule) {
  if (rule.addend < 0 || rule.addend > kMaxAddend) BadRule("addend");
  if (rule.prefix_length < 1 || rule.prefix_length > kMaxPrefixLength) {
    BadRule("prefix length");
  }
  if (rule.width < 0 || rule.width > kMaxWidth) BadRule("width");
  if (date.day < 1 || date.day > 31 || date.month < 1 || date.month > 12) {
    throw Failure(kRequestSettingInvalid,
                  "the date of the request code is out of range");
  }
  const Decimal fraction = ParseFraction(rule.fraction);

  RequestStages stages;
  stages.joined = std::to_string(date.day + rule.addend) +
                  std::to_string(date.month + rule.addend);
  // A prefix longer than the text takes all of it. The text holds decimal
  // digits only, and every one is a hexadecimal digit too.
  stages.prefix =
      stages.joined.substr(0, static_cast<size_t>(rule.prefix_length));
  for (char c : stages.prefix) {
    stages.number = stages.number * 16 + static_cast<uint64_t>(c - '0');
  }
  // Below 16^8 x 10^9 < 2^63: exact in 64 bits, so a half stays a half.
  const uint64_t scaled = stages.number * fraction.digits;
  stages.product = DecimalText(scaled, fraction.scale);
  const uint64_t unit = PowerOfTen(fraction.scale);
  uint64_t whole = scaled / unit;
  const uint64_t rest = scaled % unit;
  if (rest * 2 > unit || (rest * 2 == unit && whole % 2 == 1)) ++whole;
  stages.rounded = whole;
  stages.code = UpperHex(whole, rule.width);
  return stages;
}

std::string RequestCode(const Date& date, const RequestRule& rule) {
  return RequestCodeStages(date, rule).code;
}

std::string RequestCode(const Date& date) {
  return RequestCode(date, InstalledRequestRule());
}

}  // namespace zelmora
