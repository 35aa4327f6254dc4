// XXH64 with seed 0, written here from the algorithm's published
// description: 64 bits, not cryptographic, fast. The digest of a database
// copy (content_digest.h) is built from it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zelmora {

class Xxh64 {
 public:
  Xxh64();
  // Adds the next `size` bytes of the content.
  void Add(const void* data, size_t size);
  // The digest of everything added so far; more may be added afterwards.
  uint64_t Value() const;

 private:
  void Stripe(const unsigned char* bytes);

  uint64_t lanes_[4];
  uint64_t total_ = 0;
  unsigned char pending_[32];
  size_t pending_size_ = 0;
};

uint64_t Xxh64Of(const void* data, size_t size);

}  // namespace zelmora
