// A table's definition as its definition pages hold it: the columns, where
// each lives in a row, and where the table's page usage map is.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/jet_text.h"
#include "engine/page_file.h"

namespace zelmora::engine {

struct Column {
  std::string name;        // UTF-8
  uint8_t type = 0;        // a ColumnType
  uint16_t number = 0;     // bit in the null mask (counts deleted columns)
  uint16_t var_index = 0;  // entry in the row's variable-offset table
  uint16_t fixed_offset = 0;
  uint16_t length = 0;
  uint8_t flags = 0;
  uint8_t precision = 0;  // scaled decimals
  uint8_t scale = 0;
  bool fixed() const { return (flags & 0x01) != 0; }
};

struct TableDef {
  uint32_t page = 0;
  uint32_t row_count = 0;  // as recorded; not trusted for anything
  uint16_t var_column_count = 0;
  uint32_t usage_map = 0;  // data pointer of the used-pages map row
  std::vector<Column> columns;

  // The column named `name` (ASCII case ignored), or null.
  const Column* Find(const std::string& name) const;
};

// Reads the definition that starts at page `page`, following continuation
// pages. `text` decodes Jet 3 column names.
TableDef ReadTableDef(PageFile& file, uint32_t page, const CodePageText& text);

// Names compare like Jet's: ASCII letters without regard to case, every
// other character exactly.
bool SameName(const std::string& a, const std::string& b);

}  // namespace zelmora::engine
