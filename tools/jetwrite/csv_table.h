// Reads a table for the writer from CSV: a header line of "name:type"
// columns, then one line per row. An empty unquoted cell is null; a quoted
// empty cell ("") is an empty text.
#pragma once

#include <string>

#include "tools/jetwrite/jet_writer.h"

namespace zelmora::engine {

// Column types by name: text, memo, byte, integer, long, single, double,
// currency, datetime, boolean, binary, ole, guid, numeric or numeric(P,S).
// Throws WriterError naming the line at fault.
WriterTable ParseCsvTable(const std::string& table_name,
                          const std::string& csv);

}  // namespace zelmora::engine
