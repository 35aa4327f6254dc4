// A table as CSV, the way a support engineer compares it with other tools:
// a header line of column names, texts in double quotes (inner quotes
// doubled), numbers as plain decimals, dates as YYYY-MM-DD HH:MM:SS,
// Booleans as 1 or 0, binary and null as empty fields.
#pragma once

#include <ostream>
#include <string>

#include "engine/db_engine.h"

namespace zelmora::engine {

// One field as it appears in a line.
std::string CsvField(const Value& value);

// Writes the header and every record from the current one to the end.
void WriteCsv(Recordset& recordset, std::ostream& out);

}  // namespace zelmora::engine
