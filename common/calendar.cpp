#include "common/calendar.h"

#include <cmath>
#include <cstdio>

namespace zelmora {

bool IsLeapYear(long year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int DaysInMonth(long year, int month) {
  static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12) return 0;
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

// Eras of 400 years repeat exactly; counting from March puts the leap day
// at the end of the year.
int64_t DaysFromCivil(long year, int month, int day) {
  const int64_t y = month <= 2 ? year - 1 : year;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t year_of_era = y - era * 400;
  const int64_t day_of_year =
      (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
  const int64_t day_of_era =
      year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  return era * 146097 + day_of_era - 719468;
}

void CivilFromDays(int64_t days, long* year, int* month, int* day) {
  const int64_t z = days + 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t day_of_era = z - era * 146097;
  const int64_t year_of_era = (day_of_era - day_of_era / 1460 +
                               day_of_era / 36524 - day_of_era / 146096) /
                              365;
  const int64_t day_of_year =
      day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
  const int64_t mp = (5 * day_of_year + 2) / 153;
  *day = static_cast<int>(day_of_year - (153 * mp + 2) / 5 + 1);
  *month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  *year = static_cast<long>(year_of_era + era * 400 + (*month <= 2 ? 1 : 0));
}

std::string OleDateIsoText(double ole_date) {
  if (!std::isfinite(ole_date) || std::fabs(ole_date) > 3e6) return "";
  // Before 1899-12-30 the fraction still counts forward from midnight.
  double day_part = std::trunc(ole_date);
  long seconds = std::lround(std::fabs(ole_date - day_part) * 86400.0);
  if (seconds >= 86400) {
    seconds -= 86400;
    day_part += ole_date < 0 ? -1 : 1;
  }
  long year = 0;
  int month = 0;
  int day = 0;
  CivilFromDays(static_cast<int64_t>(day_part) - 25569, &year, &month, &day);
  char text[48];
  if (seconds == 0) {
    std::snprintf(text, sizeof text, "%04ld-%02d-%02d", year, month, day);
  } else {
    std::snprintf(text, sizeof text, "%04ld-%02d-%02d %02ld:%02ld:%02ld", year,
                  month, day, seconds / 3600, seconds / 60 % 60, seconds % 60);
  }
  return text;
}

int64_t UtcSeconds(const LocalTime& time) {
  return DaysFromCivil(time.year, time.month, time.day) * 86400 +
         time.hour * 3600 + time.minute * 60 + time.second -
         int64_t{time.utc_offset_minutes} * 60;
}

LocalTime EarlierBy(const LocalTime& time, uint64_t milliseconds) {
  const int64_t local_ms =
      (DaysFromCivil(time.year, time.month, time.day) * 86400 +
       time.hour * 3600 + time.minute * 60 + time.second) *
          1000 +
      time.millisecond - static_cast<int64_t>(milliseconds);
  int64_t seconds = local_ms / 1000;
  int64_t rest = local_ms % 1000;
  if (rest < 0) {
    rest += 1000;
    --seconds;
  }
  int64_t days = seconds / 86400;
  int64_t in_day = seconds % 86400;
  if (in_day < 0) {
    in_day += 86400;
    --days;
  }
  LocalTime earlier = time;
  long year = 0;
  CivilFromDays(days, &year, &earlier.month, &earlier.day);
  earlier.year = static_cast<int>(year);
  earlier.hour = static_cast<int>(in_day / 3600);
  earlier.minute = static_cast<int>(in_day / 60 % 60);
  earlier.second = static_cast<int>(in_day % 60);
  earlier.millisecond = static_cast<int>(rest);
  return earlier;
}

}  // namespace zelmora
