// Where a row lies on its page: the page's offset table gives each row's
// start, and a row ends where the row before it starts (the first row ends
// at the end of the page). The entry's flags say what the slot holds.
#pragma once

#include <cstdint>

#include "engine/page_file.h"

namespace zelmora::engine {

enum class SlotKind {
  kRow,        // a row in its place
  kDeleted,    // nothing to read
  kMoved,      // the row moved: the bytes start with a pointer to it
  kMovedHere,  // a moved row's new place, read through its pointer only
};

struct RowSlot {
  Page page;
  Bytes bytes;  // the slot's bytes (empty when deleted)
  SlotKind kind = SlotKind::kRow;
};

// Number of rows on data page `page` (checked against the page's room).
uint16_t RowCount(const JetFormat& format, Bytes page);

// Row `row` of the data page `page_number`. Fails as damaged when the page
// is not a data page or the row's bounds do not fit on it.
RowSlot ReadRowSlot(PageFile& file, uint32_t page_number, uint32_t row);

// Splits a data pointer into page and row.
inline uint32_t PointerPage(uint32_t pointer) { return pointer >> 8; }
inline uint32_t PointerRow(uint32_t pointer) { return pointer & 0xff; }

}  // namespace zelmora::engine
