#include "engine/value.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace zelmora::engine {
namespace {

// Days from 1970-01-01 to a civil date (proleptic Gregorian).
long long DaysFromCivil(long long y, unsigned m, unsigned d) {
  y -= m <= 2;
  const long long era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<long long>(doe) - 719468;
}

void CivilFromDays(long long z, long long* y, unsigned* m, unsigned* d) {
  z += 719468;
  const long long era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  *d = doy - (153 * mp + 2) / 5 + 1;
  *m = mp < 10 ? mp + 3 : mp - 9;
  *y = static_cast<long long>(yoe) + era * 400 + (*m <= 2);
}

constexpr long long kOleEpochDays = -25569;  // 1899-12-30 from 1970-01-01

}  // namespace

Value Value::Text(std::string text) {
  Value v;
  v.kind_ = Kind::kText;
  v.text_ = std::move(text);
  return v;
}

Value Value::Number(double number, bool integral, std::string exact) {
  Value v;
  v.kind_ = Kind::kNumber;
  v.number_ = number;
  v.integral_ = integral;
  v.text_ = std::move(exact);
  return v;
}

Value Value::Date(double ole_date) {
  Value v;
  v.kind_ = Kind::kDate;
  v.number_ = ole_date;
  return v;
}

Value Value::Boolean(bool value) {
  Value v;
  v.kind_ = Kind::kBoolean;
  v.boolean_ = value;
  return v;
}

Value Value::Binary(std::string bytes) {
  Value v;
  v.kind_ = Kind::kBinary;
  v.text_ = std::move(bytes);
  return v;
}

std::string Value::ToText() const {
  switch (kind_) {
    case Kind::kText:
      return text_;
    case Kind::kNumber:
      return text_.empty() ? FormatNumber(number_) : text_;
    case Kind::kDate:
      return FormatOleDate(number_);
    case Kind::kBoolean:
      return boolean_ ? "1" : "0";
    case Kind::kNull:
    case Kind::kBinary:
      break;
  }
  return "";
}

std::string FormatNumber(double number) {
  if (std::isnan(number)) return "NaN";
  if (std::isinf(number)) return number < 0 ? "-Infinity" : "Infinity";
  if (number == 0) return "0";
  // Shortest scientific form that reads back exactly, then spelled out.
  char buffer[64];
  for (int precision = 1; precision <= 17; ++precision) {
    std::snprintf(buffer, sizeof buffer, "%.*e", precision - 1, number);
    if (std::strtod(buffer, nullptr) == number) break;
  }
  std::string text = buffer;
  const bool negative = text[0] == '-';
  if (negative) text.erase(0, 1);
  const size_t e = text.find('e');
  const int exponent = std::atoi(text.c_str() + e + 1);
  std::string digits;
  for (size_t i = 0; i < e; ++i) {
    if (text[i] != '.') digits.push_back(text[i]);
  }
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  // The value is 0.d1d2d3... x 10^(exponent + 1).
  const int point = exponent + 1;
  std::string out;
  if (point <= 0) {
    out = "0." + std::string(static_cast<size_t>(-point), '0') + digits;
  } else if (static_cast<size_t>(point) >= digits.size()) {
    out = digits + std::string(static_cast<size_t>(point) - digits.size(), '0');
  } else {
    out = digits.substr(0, static_cast<size_t>(point)) + "." +
          digits.substr(static_cast<size_t>(point));
  }
  return negative ? "-" + out : out;
}

std::string FormatOleDate(double ole_date) {
  if (!std::isfinite(ole_date) || std::fabs(ole_date) > 3.0e6) return "";
  // The whole part counts days (toward zero) and the fraction's magnitude is
  // the time of day, even before 1899-12-30.
  double whole = std::trunc(ole_date);
  long long seconds = std::llround(std::fabs(ole_date - whole) * 86400.0);
  if (seconds >= 86400) {
    seconds -= 86400;
    whole += ole_date < 0 ? -1 : 1;
  }
  long long year = 0;
  unsigned month = 0;
  unsigned day = 0;
  CivilFromDays(static_cast<long long>(whole) + kOleEpochDays, &year, &month,
                &day);
  char buffer[96];
  std::snprintf(buffer, sizeof buffer, "%04lld-%02u-%02u %02lld:%02lld:%02lld",
                year, month, day, seconds / 3600, seconds / 60 % 60,
                seconds % 60);
  return buffer;
}

bool MakeOleDate(int year, int month, int day, int hour, int minute, int second,
                 double* ole_date) {
  if (year < 100 || year > 9999 || month < 1 || month > 12 || day < 1 ||
      hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 ||
      second > 59) {
    return false;
  }
  static constexpr int kDays[12] = {31, 29, 31, 30, 31, 30,
                                    31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  if (day > kDays[month - 1] || (month == 2 && day == 29 && !leap)) {
    return false;
  }
  const long long days = DaysFromCivil(year, static_cast<unsigned>(month),
                                       static_cast<unsigned>(day)) -
                         kOleEpochDays;
  const double time = (hour * 3600 + minute * 60 + second) / 86400.0;
  // Before the epoch the time still counts forward, as a fraction added to
  // the magnitude.
  *ole_date = days >= 0 ? static_cast<double>(days) + time
                        : static_cast<double>(days) - time;
  return true;
}

}  // namespace zelmora::engine
