#include "engine/csv_export.h"

namespace zelmora::engine {

std::string CsvField(const Value& value) {
  if (value.kind() != Value::Kind::kText) return value.ToText();
  std::string field = "\"";
  for (char c : value.text()) {
    if (c == '"') field.push_back('"');
    field.push_back(c);
  }
  field.push_back('"');
  return field;
}

void WriteCsv(Recordset& recordset, std::ostream& out) {
  const std::vector<std::string> names = recordset.FieldNames();
  for (size_t i = 0; i < names.size(); ++i) {
    out << (i ? "," : "") << names[i];
  }
  out << '\n';
  while (!recordset.eof()) {
    for (size_t i = 0; i < names.size(); ++i) {
      out << (i ? "," : "") << CsvField(recordset.Field(names[i]));
    }
    out << '\n';
    recordset.MoveNext();
  }
}

}  // namespace zelmora::engine
