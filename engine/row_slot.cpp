/*
 * Finds a row's bytes on a data page. The offset table gives the row's start, the previous entry's
 * start gives its end, and the entry's flags give the slot's kind. The bounds are checked against
 * the table and the page.
 */
#include "engine/row_slot.h"

namespace zelmora::engine {

uint16_t RowCount(const JetFormat& format, Bytes page) {
  const uint16_t count = page.U16(format.row_count_offset);
  // Ensures the whole offset table lies within the page before any entry is read.
  page.Require(format.row_table_offset, size_t{2} * count);
  return count;
}

RowSlot ReadRowSlot(PageFile& file, uint32_t page_number, uint32_t row) {
  const JetFormat& format = file.format();
  RowSlot slot;
  slot.page = file.Read(page_number);
  Bytes page = slot.page.bytes();
  if (page.U8(0) != kPageData) ThrowBadFormat();
  const uint16_t count = RowCount(format, page);
  if (row >= count) ThrowBadFormat();
  const uint16_t entry = page.U16(format.row_table_offset + 2 * row);
  const size_t start = entry & kRowOffsetMask;
  // Rows fill the page downward from its end, so on a 2048-byte page row 0 ends at 2048.
  const size_t end =
      row == 0
          ? format.page_size
          : page.U16(format.row_table_offset + 2 * (row - 1)) & kRowOffsetMask;
  switch (entry & kRowFlags) {
    case kRowDeleted:
      slot.kind = SlotKind::kDeleted;
      return slot;  // its bounds no longer matter
    case kRowMoved:
      slot.kind = SlotKind::kMoved;
      break;
    case kRowMovedHere:
      slot.kind = SlotKind::kMovedHere;
      break;
    default:
      slot.kind = SlotKind::kRow;
  }
  const size_t table_end = format.row_table_offset + size_t{2} * count;
  // A row must begin past the offset table, be non-empty and end within the page.
  if (start < table_end || end <= start || end > page.size()) {
    ThrowBadFormat();
  }
  slot.bytes = page.Sub(start, end - start);
  return slot;
}

}  // namespace zelmora::engine
