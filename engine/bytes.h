// Bounds-checked little-endian access to a run of bytes. Every read the
// reader makes of file contents goes through here, so an offset or length a
// hostile file supplies can never reach outside the buffer: it fails with
// the damaged-format failure instead.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/engine_failure.h"

namespace zelmora::engine {

class Bytes {
 public:
  Bytes() = default;
  Bytes(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  size_t size() const { return size_; }
  const uint8_t* data() const { return data_; }

  // True when [offset, offset + length) lies inside.
  bool Holds(size_t offset, size_t length) const {
    return offset <= size_ && length <= size_ - offset;
  }
  void Require(size_t offset, size_t length) const {
    if (!Holds(offset, length)) ThrowBadFormat();
  }

  uint8_t U8(size_t offset) const {
    Require(offset, 1);
    return data_[offset];
  }
  uint16_t U16(size_t offset) const {
    Require(offset, 2);
    return static_cast<uint16_t>(data_[offset] | (data_[offset + 1] << 8));
  }
  uint32_t U32(size_t offset) const {
    Require(offset, 4);
    return static_cast<uint32_t>(data_[offset]) |
           (static_cast<uint32_t>(data_[offset + 1]) << 8) |
           (static_cast<uint32_t>(data_[offset + 2]) << 16) |
           (static_cast<uint32_t>(data_[offset + 3]) << 24);
  }
  uint64_t U64(size_t offset) const {
    return static_cast<uint64_t>(U32(offset)) |
           (static_cast<uint64_t>(U32(offset + 4)) << 32);
  }
  Bytes Sub(size_t offset, size_t length) const {
    Require(offset, length);
    return Bytes(data_ + offset, length);
  }
  std::string String(size_t offset, size_t length) const {
    Require(offset, length);
    return std::string(reinterpret_cast<const char*>(data_ + offset), length);
  }
  std::string String() const { return String(0, size_); }

 private:
  const uint8_t* data_ = nullptr;
  size_t size_ = 0;
};

// Little-endian stores for the writer.
inline void Put16(uint8_t* at, uint32_t value) {
  at[0] = static_cast<uint8_t>(value);
  at[1] = static_cast<uint8_t>(value >> 8);
}
inline void Put32(uint8_t* at, uint32_t value) {
  Put16(at, value & 0xffff);
  Put16(at + 2, value >> 16);
}

}  // namespace zelmora::engine
