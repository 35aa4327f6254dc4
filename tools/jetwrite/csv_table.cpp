#include "tools/jetwrite/csv_table.h"

#include <algorithm>
#include <cstdio>

#include "engine/format.h"

namespace zelmora::engine {
namespace {

struct Record {
  std::vector<WriterCell> cells;
  size_t line = 0;
};

std::vector<Record> SplitCsv(const std::string& csv) {
  std::vector<Record> records;
  size_t i = csv.compare(0, 3, "\xef\xbb\xbf") == 0 ? 3 : 0;
  size_t line = 1;
  while (i < csv.size()) {
    Record record;
    record.line = line;
    for (;;) {
      std::string cell;
      bool quoted = false;
      if (i < csv.size() && csv[i] == '"') {
        quoted = true;
        ++i;
        for (;;) {
          if (i >= csv.size()) {
            throw WriterError("line " + std::to_string(record.line) +
                              ": unterminated quoted cell");
          }
          if (csv[i] == '"') {
            if (i + 1 < csv.size() && csv[i + 1] == '"') {
              cell.push_back('"');
              i += 2;
              continue;
            }
            ++i;
            break;
          }
          if (csv[i] == '\n') ++line;
          cell.push_back(csv[i++]);
        }
      }
      while (i < csv.size() && csv[i] != ',' && csv[i] != '\n' &&
             csv[i] != '\r') {
        cell.push_back(csv[i++]);
      }
      if (quoted || !cell.empty()) {
        record.cells.push_back(cell);
      } else {
        record.cells.push_back(std::nullopt);
      }
      if (i < csv.size() && csv[i] == ',') {
        ++i;
        continue;
      }
      if (i < csv.size() && csv[i] == '\r') ++i;
      if (i < csv.size() && csv[i] == '\n') ++i;
      ++line;
      break;
    }
    // A blank line carries no record.
    if (record.cells.size() == 1 && !record.cells[0]) continue;
    records.push_back(std::move(record));
  }
  return records;
}

WriterColumn ParseColumn(const std::string& header, size_t number) {
  const size_t colon = header.rfind(':');
  if (colon == std::string::npos || colon == 0) {
    throw WriterError("column " + std::to_string(number) +
                      ": the header needs name:type");
  }
  WriterColumn column;
  column.name = header.substr(0, colon);
  const std::string type = header.substr(colon + 1);
  static const struct {
    const char* name;
    uint8_t type;
  } kTypes[] = {{"text", kTypeText},         {"memo", kTypeMemo},
                {"byte", kTypeByte},         {"integer", kTypeInteger},
                {"long", kTypeLong},         {"single", kTypeSingle},
                {"double", kTypeDouble},     {"currency", kTypeCurrency},
                {"datetime", kTypeDateTime}, {"boolean", kTypeBoolean},
                {"binary", kTypeBinary},     {"ole", kTypeOle},
                {"guid", kTypeGuid},         {"numeric", kTypeNumeric}};
  for (const auto& known : kTypes) {
    if (type == known.name) {
      column.type = known.type;
      return column;
    }
  }
  unsigned precision = 0;
  unsigned scale = 0;
  char end = 0;
  // "numeric(P;S)" spares quoting the header cell.
  std::string spelled = type;
  std::replace(spelled.begin(), spelled.end(), ';', ',');
  if (std::sscanf(spelled.c_str(), "numeric(%u,%u%c", &precision, &scale,
                  &end) == 3 &&
      end == ')' && spelled.back() == ')' && precision >= 1 &&
      precision <= 28 && scale <= precision) {
    column.type = kTypeNumeric;
    column.precision = static_cast<uint8_t>(precision);
    column.scale = static_cast<uint8_t>(scale);
    return column;
  }
  throw WriterError("column " + column.name + ": unknown type '" + type + "'");
}

}  // namespace

WriterTable ParseCsvTable(const std::string& table_name,
                          const std::string& csv) {
  std::vector<Record> records = SplitCsv(csv);
  if (records.empty()) throw WriterError("no header line");
  WriterTable table;
  table.name = table_name;
  size_t number = 0;
  for (const WriterCell& cell : records[0].cells) {
    table.columns.push_back(ParseColumn(cell.value_or(""), ++number));
  }
  for (size_t r = 1; r < records.size(); ++r) {
    if (records[r].cells.size() != table.columns.size()) {
      throw WriterError("line " + std::to_string(records[r].line) + ": " +
                        std::to_string(records[r].cells.size()) +
                        " cells for " + std::to_string(table.columns.size()) +
                        " columns");
    }
    table.rows.push_back(std::move(records[r].cells));
  }
  return table;
}

}  // namespace zelmora::engine
