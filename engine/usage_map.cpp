#include "engine/usage_map.h"

namespace zelmora::engine {
namespace {

constexpr uint8_t kInlineMap = 0;
constexpr uint8_t kPagedMap = 1;
constexpr size_t kMapPageHeader = 4;

}  // namespace

UsageMap::UsageMap(PageFile& file, uint32_t pointer) {
  RowSlot slot = ReadRowSlot(file, PointerPage(pointer), PointerRow(pointer));
  if (slot.kind != SlotKind::kRow) ThrowBadFormat();
  Bytes row = slot.bytes;
  type_ = row.U8(0);
  if (type_ == kInlineMap) {
    start_page_ = row.U32(1);
    Bytes bits = row.Sub(5, row.size() - 5);
    bitmap_.assign(bits.data(), bits.data() + bits.size());
  } else if (type_ == kPagedMap) {
    for (size_t at = 1; at + 4 <= row.size(); at += 4) {
      map_pages_.push_back(row.U32(at));
    }
    pages_per_map_page_ = (file.format().page_size - kMapPageHeader) * 8;
  } else {
    ThrowBadFormat();
  }
}

int64_t UsageMap::NextInBitmap(const uint8_t* bits, size_t bit_count,
                               int64_t base, int64_t after) const {
  int64_t first = after + 1 - base;
  if (first < 0) first = 0;
  for (size_t i = static_cast<size_t>(first); i < bit_count; ++i) {
    if (bits[i / 8] == 0 && i % 8 == 0) {
      i += 7;  // skip an empty byte at once
      continue;
    }
    if (bits[i / 8] & (1u << (i % 8))) return base + static_cast<int64_t>(i);
  }
  return -1;
}

int64_t UsageMap::NextPage(PageFile& file, int64_t after) {
  const int64_t limit = file.page_count();
  int64_t next = -1;
  if (type_ == kInlineMap) {
    next = NextInBitmap(bitmap_.data(), bitmap_.size() * 8, start_page_, after);
  } else {
    const int64_t per_page = static_cast<int64_t>(pages_per_map_page_);
    size_t index = after < 0 ? 0 : static_cast<size_t>((after + 1) / per_page);
    for (; index < map_pages_.size(); ++index) {
      const int64_t base = static_cast<int64_t>(index) * per_page;
      if (base >= limit) break;
      if (map_pages_[index] == 0) continue;
      Page map = file.Read(map_pages_[index]);
      Bytes bytes = map.bytes();
      if (bytes.U8(0) != kPageUsageMap) ThrowBadFormat();
      next = NextInBitmap(bytes.data() + kMapPageHeader,
                          (bytes.size() - kMapPageHeader) * 8, base, after);
      if (next >= 0) break;
    }
  }
  // A map that claims pages past the end of the file belongs to a truncated
  // or damaged file; going on would quietly lose rows.
  if (next >= limit) ThrowBadFormat();
  return next;
}

}  // namespace zelmora::engine
