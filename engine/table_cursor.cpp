#include "engine/table_cursor.h"

namespace zelmora::engine {
namespace {

// A moved row may have moved again; a chain longer than this is damage.
constexpr int kMaxMoveHops = 4;
constexpr size_t kOwnerOffset = 4;

}  // namespace

bool TableCursor::NextOnPage() {
  while (row_index_ < rows_on_page_) {
    RowSlot slot = ReadRowSlot(file_, static_cast<uint32_t>(page_), row_index_);
    ++row_index_;
    // A moved row's new place is also on one of the table's pages; it is
    // read where its pointer stands, in the row's own turn, and only there.
    if (slot.kind == SlotKind::kMovedHere) continue;
    for (int hop = 0; slot.kind == SlotKind::kMoved; ++hop) {
      if (hop == kMaxMoveHops) ThrowBadFormat();
      const uint32_t pointer = slot.bytes.U32(0);
      slot = ReadRowSlot(file_, PointerPage(pointer), PointerRow(pointer));
    }
    if (slot.kind == SlotKind::kDeleted) continue;
    current_ = slot;
    return true;
  }
  return false;
}

bool TableCursor::Next() {
  if (done_) return false;
  if (!map_) map_ = std::make_unique<UsageMap>(file_, table_.usage_map);
  for (;;) {
    if (page_ >= 0 && NextOnPage()) return true;
    page_ = map_->NextPage(file_, page_);
    if (page_ < 0) {
      done_ = true;
      current_ = RowSlot();
      return false;
    }
    Page page = file_.Read(static_cast<uint32_t>(page_));
    Bytes bytes = page.bytes();
    row_index_ = 0;
    rows_on_page_ = 0;
    // A map may list pages that are not this table's rows (long values,
    // reused pages); only the table's own data pages count.
    if (bytes.U8(0) == kPageData && bytes.U32(kOwnerOffset) == table_.page) {
      rows_on_page_ = RowCount(file_.format(), bytes);
    }
  }
}

}  // namespace zelmora::engine
