#pragma once

#include <string>

namespace zelmora {

// The longest leading numeric part of `text`, blanks ignored and "." as the
// decimal point: "2.5b" reads 2.5, "10" reads 10, "" and "x" read 0.
double LeadingNumber(const std::string& text);

}  // namespace zelmora
