// Default texts for numbers and dates as Windows renders them in a US
// English setting, for the platforms that have no variant conversion of
// their own (the fake and the build host).
#pragma once

#include <string>

namespace zelmora {

// Up to 15 significant digits, no trailing zeros, no thousands separators:
// "3", "3.5", "-0.25", "1E+20".
std::string DefaultNumberText(double number);
// The short date, then the time only when it is not midnight:
// "12/13/2026", "12/13/2026 3:04:05 PM".
std::string DefaultDateText(double ole_date);

}  // namespace zelmora
