// Dates and times of day as people write them, and the arithmetic the
// start records and the closure need: no time zone database, only the
// proleptic Gregorian calendar and offsets from UTC given with a time.
#pragma once

#include <cstdint>
#include <string>

#include "platform/platform.h"

namespace zelmora {

bool IsLeapYear(long year);
// 0 when `month` is not 1..12.
int DaysInMonth(long year, int month);
// Days from 1970-01-01 to the date (negative before it); the date must be
// valid.
int64_t DaysFromCivil(long year, int month, int day);
void CivilFromDays(int64_t days, long* year, int* month, int* day);

// Seconds from 1970-01-01 UTC to `time`.
int64_t UtcSeconds(const LocalTime& time);
// `time` moved back by `milliseconds`, in the same offset.
LocalTime EarlierBy(const LocalTime& time, uint64_t milliseconds);

// An OLE Automation date (days from 1899-12-30, the fraction the time of
// day) as "YYYY-MM-DD", with " HH:MM:SS" when it is not midnight; "" for
// one out of range.
std::string OleDateIsoText(double ole_date);

}  // namespace zelmora
