// Walks a table's live rows in storage order: the pages of its usage map in
// ascending order, each page's rows in their slot order, skipping deleted
// rows and following rows that moved to another page.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/page_file.h"
#include "engine/row_slot.h"
#include "engine/table_def.h"
#include "engine/usage_map.h"

namespace zelmora::engine {

class TableCursor {
 public:
  TableCursor(PageFile& file, const TableDef& table)
      : file_(file), table_(table) {}

  // Moves to the next live row; false when there is none. The first call
  // moves to the first row.
  bool Next();
  // The current row's bytes, valid until the next call of Next.
  Bytes row() const { return current_.bytes; }

 private:
  bool NextOnPage();

  PageFile& file_;
  const TableDef& table_;
  std::unique_ptr<UsageMap> map_;
  int64_t page_ = -1;
  uint32_t row_index_ = 0;
  uint32_t rows_on_page_ = 0;
  bool done_ = false;
  RowSlot current_;
};

}  // namespace zelmora::engine
