// Cells of the writer's input as stored values. Each throws WriterError
// with the cell's text when the cell is not a value of its type.
#pragma once

#include <cstdint>
#include <string>

namespace zelmora::engine::cells {

// A whole number from `low` to `high`.
int64_t ParseInteger(const std::string& cell, int64_t low, int64_t high);
double ParseReal(const std::string& cell);
// Currency: 8 bytes, ten-thousandths, rounded half away from zero.
void PutCurrency(const std::string& cell, uint8_t* at);
// A scaled decimal: 17 bytes, sign then four 32-bit words, most
// significant first.
void PutNumeric(const std::string& cell, uint8_t precision, uint8_t scale,
                uint8_t* at);
// "YYYY-MM-DD" or "YYYY-MM-DD HH:MM:SS" as an OLE Automation date.
double ParseDate(const std::string& cell);
// 1, -1, true, yes; 0, false, no or nothing.
bool ParseBoolean(const std::string& cell);
// Hexadecimal digits as bytes.
std::string ParseHex(const std::string& cell);
// {8-4-4-4-12} as 16 bytes, the first three groups little-endian.
void PutGuid(const std::string& cell, uint8_t* at);

}  // namespace zelmora::engine::cells
