#include "common/variant_text.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace zelmora {

std::string DefaultNumberText(double number) {
  if (!std::isfinite(number)) return "";
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.15G", number);
  std::string text = buffer;
  // Drop trailing zeros of the fraction (and a bare point), keeping any
  // exponent.
  const size_t exponent = text.find('E');
  std::string mantissa = text.substr(0, exponent);
  std::string tail = exponent == std::string::npos ? "" : text.substr(exponent);
  if (mantissa.find('.') != std::string::npos) {
    while (!mantissa.empty() && mantissa.back() == '0') mantissa.pop_back();
    if (!mantissa.empty() && mantissa.back() == '.') mantissa.pop_back();
  }
  if (!tail.empty()) {
    // "E+020" style exponents become "E+20".
    const char sign = tail.size() > 1 ? tail[1] : '+';
    const long power = std::strtol(tail.c_str() + 2, nullptr, 10);
    tail = std::string("E") + sign + std::to_string(power);
  }
  return mantissa + tail;
}

std::string DefaultDateText(double ole_date) {
  if (!std::isfinite(ole_date) || std::fabs(ole_date) > 3e6) return "";
  // OLE dates count days from 1899-12-30; the fraction's sign follows the
  // day for dates before it, but the time of day is always its magnitude.
  double day_part = std::trunc(ole_date);
  double fraction = std::fabs(ole_date - day_part);
  long seconds = std::lround(fraction * 86400.0);
  if (seconds >= 86400) {
    seconds -= 86400;
    day_part += ole_date < 0 ? -1 : 1;
  }
  // Civil date from days since 1970-01-01 (1899-12-30 is day -25569).
  long z = static_cast<long>(day_part) - 25569 + 719468;
  const long era = (z >= 0 ? z : z - 146096) / 146097;
  const long doe = z - era * 146097;
  const long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  long year = yoe + era * 400;
  const long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const long mp = (5 * doy + 2) / 153;
  const long day = doy - (153 * mp + 2) / 5 + 1;
  const long month = mp < 10 ? mp + 3 : mp - 9;
  if (month <= 2) ++year;

  std::string text = std::to_string(month) + "/" + std::to_string(day) + "/" +
                     std::to_string(year);
  if (seconds != 0) {
    const long hour = seconds / 3600;
    const long minute = seconds / 60 % 60;
    const long second = seconds % 60;
    char time[32];
    std::snprintf(time, sizeof time, " %ld:%02ld:%02ld %s",
                  hour % 12 == 0 ? 12 : hour % 12, minute, second,
                  hour < 12 ? "AM" : "PM");
    text += time;
  }
  return text;
}

}  // namespace zelmora
