// A table's page usage map: which pages hold the table's rows. The map is a
// row somewhere in the file, either a bitmap inline (type 0, with its first
// page) or a list of map pages, each a bitmap of a fixed stretch of the file
// (type 1). Pages are handed out in ascending order and map pages are read
// only when the walk reaches their stretch.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/page_file.h"
#include "engine/row_slot.h"

namespace zelmora::engine {

class UsageMap {
 public:
  // Loads the map from the row that `pointer` (page << 8 | row) designates.
  UsageMap(PageFile& file, uint32_t pointer);

  // The first used page above `after` (pass -1 to start), or -1 when there
  // is none.
  int64_t NextPage(PageFile& file, int64_t after);

 private:
  int64_t NextInBitmap(const uint8_t* bits, size_t bit_count, int64_t base,
                       int64_t after) const;

  int type_ = 0;
  uint32_t start_page_ = 0;          // type 0
  std::vector<uint8_t> bitmap_;      // type 0
  std::vector<uint32_t> map_pages_;  // type 1
  size_t pages_per_map_page_ = 0;    // type 1
};

}  // namespace zelmora::engine
