// MurmurHash3 in its x86 128-bit form (starting value 0), written here
// from the algorithm's published description: made for 32-bit processors,
// as the launcher's is, 128 bits, not cryptographic. The digest of a database
// copy (content_digest.h) is built from it. Each 16-byte block changes the
// state by a one-to-one map, and so does the final mixing: two inputs of
// one length that differ in a single block never give the same value.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zelmora {

struct Digest {
  uint32_t words[4] = {};
  bool operator==(const Digest& other) const {
    return words[0] == other.words[0] && words[1] == other.words[1] &&
           words[2] == other.words[2] && words[3] == other.words[3];
  }
  bool operator!=(const Digest& other) const { return !(*this == other); }
};

// Inputs up to 4 GiB - 1 bytes (the length enters as 32 bits).
class Murmur3 {
 public:
  explicit Murmur3(uint32_t start = 0) : h_{start, start, start, start} {}
  void Add(const void* data, size_t size);
  Digest Value() const;

 private:
  // `count` whole 16-byte blocks.
  void Blocks(const unsigned char* bytes, size_t count);

  uint32_t h_[4];
  uint32_t total_ = 0;
  unsigned char pending_[16];
  size_t pending_size_ = 0;
};

Digest Murmur3Of(const void* data, size_t size);

}  // namespace zelmora
