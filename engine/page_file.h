// Page-granular, cached access to an open database file. Only the pages a
// caller asks for are read, each once while it stays in the small cache, so
// finding one record costs a handful of pages whatever the file's size.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/bytes.h"
#include "engine/format.h"
#include "platform/platform.h"

namespace zelmora::engine {

// A page kept alive for as long as someone holds it, even after the cache
// has let it go.
class Page {
 public:
  Page() = default;
  explicit Page(std::shared_ptr<const std::vector<uint8_t>> data)
      : data_(std::move(data)) {}
  Bytes bytes() const {
    return data_ ? Bytes(data_->data(), data_->size()) : Bytes();
  }
  uint8_t type() const { return bytes().U8(0); }

 private:
  std::shared_ptr<const std::vector<uint8_t>> data_;
};

class PageFile {
 public:
  // Reads the header page; fails with the damaged-format failure when the
  // file is not a database of a known version.
  explicit PageFile(std::unique_ptr<File> file);

  const JetFormat& format() const { return format_; }
  uint32_t page_count() const { return page_count_; }
  uint16_t code_page() const { return code_page_; }
  uint32_t database_key() const { return database_key_; }
  uint64_t bytes_read() const { return bytes_read_; }

  // Page `number`, unmasked. Numbers outside the file fail as damaged.
  Page Read(uint32_t number);

 private:
  std::vector<uint8_t> ReadRaw(uint64_t offset, size_t size);

  static constexpr size_t kCacheSlots = 8;
  struct Slot {
    uint32_t number = 0;
    uint64_t last_use = 0;
    Page page;
  };

  std::unique_ptr<File> file_;
  JetFormat format_;
  uint32_t page_count_ = 0;
  uint16_t code_page_ = 0;
  uint32_t database_key_ = 0;
  uint64_t bytes_read_ = 0;
  uint64_t clock_ = 0;
  Slot slots_[kCacheSlots];
};

}  // namespace zelmora::engine
