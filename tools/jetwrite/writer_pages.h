// Pages as the writer builds them: numbered in order of allocation, rows
// placed from the end of a page towards its offset table, and streams of
// rows that open a new page when the current one is full.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/bytes.h"
#include "engine/format.h"
#include "tools/jetwrite/jet_writer.h"

namespace zelmora::engine {

using Buffer = std::vector<uint8_t>;

class Pages {
 public:
  explicit Pages(const JetFormat& format) : format_(format) {}

  uint32_t Allocate() {
    pages_.emplace_back(format_.page_size, 0);
    return static_cast<uint32_t>(pages_.size() - 1);
  }
  uint8_t* operator[](uint32_t page) { return pages_[page].data(); }
  uint32_t count() const { return static_cast<uint32_t>(pages_.size()); }
  const Buffer& page(uint32_t number) const { return pages_[number]; }

  // A data page (or long-value page) with no rows yet.
  uint32_t NewRowPage(const uint8_t owner[4]) {
    const uint32_t number = Allocate();
    uint8_t* p = pages_[number].data();
    p[0] = kPageData;
    p[1] = 0x01;
    std::memcpy(p + 4, owner, 4);
    Put16(p + 2,
          static_cast<uint32_t>(format_.page_size - format_.row_table_offset));
    return number;
  }

  // Places `row` on `page` below the rows already there; false when it
  // does not fit. `*index` receives the row's number.
  bool AppendRow(uint32_t page, const Buffer& row, uint16_t flags,
                 uint32_t* index) {
    uint8_t* p = pages_[page].data();
    const uint16_t count = static_cast<uint16_t>(
        p[format_.row_count_offset] | p[format_.row_count_offset + 1] << 8);
    const size_t table_end = format_.row_table_offset + 2 * (count + 1u);
    size_t lowest = format_.page_size;
    if (count > 0) {
      const size_t at = format_.row_table_offset + 2 * (count - 1u);
      lowest = (p[at] | p[at + 1] << 8) & kRowOffsetMask;
    }
    if (row.empty() || count >= 255 || lowest < table_end + row.size()) {
      return false;
    }
    const size_t start = lowest - row.size();
    std::memcpy(p + start, row.data(), row.size());
    Put16(p + format_.row_table_offset + 2 * count,
          static_cast<uint32_t>(start | flags));
    Put16(p + format_.row_count_offset, count + 1u);
    Put16(p + 2, static_cast<uint32_t>(start - table_end));
    *index = count;
    return true;
  }

  // Overwrites the row at `pointer` with `row` of the same size.
  void ReplaceRow(uint32_t pointer, const Buffer& row) {
    uint8_t* p = pages_[pointer >> 8].data();
    const size_t at = format_.row_table_offset + 2 * (pointer & 0xff);
    const size_t start = (p[at] | p[at + 1] << 8) & kRowOffsetMask;
    std::memcpy(p + start, row.data(), row.size());
  }

  size_t RowRoom() const {
    return format_.page_size - format_.row_table_offset - 2;
  }

 private:
  const JetFormat& format_;
  std::vector<Buffer> pages_;
};

inline uint32_t Pointer(uint32_t page, uint32_t row) { return page << 8 | row; }

// Rows appended to pages of one kind, opening a new page when one is full.
class RowStream {
 public:
  RowStream(Pages& pages, const uint8_t owner[4]) : pages_(pages) {
    std::memcpy(owner_, owner, 4);
  }
  uint32_t Add(const Buffer& row, uint16_t flags = 0) {
    uint32_t index = 0;
    if (!used_.empty() && pages_.AppendRow(current_, row, flags, &index)) {
      return Pointer(current_, index);
    }
    current_ = pages_.NewRowPage(owner_);
    used_.push_back(current_);
    if (!pages_.AppendRow(current_, row, flags, &index)) {
      throw WriterError("a row of " + std::to_string(row.size()) +
                        " bytes does not fit on a page");
    }
    return Pointer(current_, index);
  }
  const std::vector<uint32_t>& pages() const { return used_; }
  // Starts on `page`, an existing row page.
  void Resume(uint32_t page) {
    current_ = page;
    used_.push_back(page);
  }

 private:
  Pages& pages_;
  uint8_t owner_[4];
  uint32_t current_ = 0;
  std::vector<uint32_t> used_;
};

}  // namespace zelmora::engine
