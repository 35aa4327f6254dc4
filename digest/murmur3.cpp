#include "digest/murmur3.h"

#include <algorithm>
#include <cstring>

namespace zelmora {
namespace {

constexpr uint32_t kC1 = 0x239b961b;
constexpr uint32_t kC2 = 0xab0e9789;
constexpr uint32_t kC3 = 0x38b34ae5;
constexpr uint32_t kC4 = 0xa1e38b93;

// The content is read as little-endian words, without alignment demands;
// every machine this runs on is little-endian, where the copy is one load.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__,
              "the digest reads words in the machine's order");

inline uint32_t RotateLeft(uint32_t value, int bits) {
  return (value << bits) | (value >> (32 - bits));
}

inline uint32_t Mix(uint32_t word, uint32_t first, int bits, uint32_t second) {
  return RotateLeft(word * first, bits) * second;
}

inline uint32_t Finish(uint32_t h) {
  h ^= h >> 16;
  h *= 0x85ebca6b;
  h ^= h >> 13;
  h *= 0xc2b2ae35;
  h ^= h >> 16;
  return h;
}

}  // namespace

void Murmur3::Block(const unsigned char* bytes) {
  uint32_t k[4];
  std::memcpy(k, bytes, sizeof k);
  uint32_t* h = h_;
  h[0] ^= Mix(k[0], kC1, 15, kC2);
  h[0] = (RotateLeft(h[0], 19) + h[1]) * 5 + 0x561ccd1b;
  h[1] ^= Mix(k[1], kC2, 16, kC3);
  h[1] = (RotateLeft(h[1], 17) + h[2]) * 5 + 0x0bcaa747;
  h[2] ^= Mix(k[2], kC3, 17, kC4);
  h[2] = (RotateLeft(h[2], 15) + h[3]) * 5 + 0x96cd1c35;
  h[3] ^= Mix(k[3], kC4, 18, kC1);
  h[3] = (RotateLeft(h[3], 13) + h[0]) * 5 + 0x32ac3b17;
}

void Murmur3::Add(const void* data, size_t size) {
  const unsigned char* bytes = static_cast<const unsigned char*>(data);
  total_ += static_cast<uint32_t>(size);
  if (pending_size_ > 0) {
    const size_t take = std::min(size, sizeof pending_ - pending_size_);
    std::memcpy(pending_ + pending_size_, bytes, take);
    pending_size_ += take;
    bytes += take;
    size -= take;
    if (pending_size_ < sizeof pending_) return;
    Block(pending_);
    pending_size_ = 0;
  }
  for (; size >= 16; bytes += 16, size -= 16) Block(bytes);
  std::memcpy(pending_, bytes, size);
  pending_size_ = size;
}

Digest Murmur3::Value() const {
  uint32_t h[4] = {h_[0], h_[1], h_[2], h_[3]};
  // The last 1 to 15 bytes, as words filled from their low byte up.
  uint32_t k[4] = {};
  for (size_t i = 0; i < pending_size_; ++i) {
    k[i / 4] |= static_cast<uint32_t>(pending_[i]) << (8 * (i % 4));
  }
  const uint32_t first[4] = {kC1, kC2, kC3, kC4};
  const int bits[4] = {15, 16, 17, 18};
  for (size_t word = 0; word * 4 < pending_size_; ++word) {
    h[word] ^= Mix(k[word], first[word], bits[word], first[(word + 1) % 4]);
  }
  for (uint32_t& value : h) value ^= total_;
  h[0] += h[1] + h[2] + h[3];
  for (int i = 1; i < 4; ++i) h[i] += h[0];
  for (uint32_t& value : h) value = Finish(value);
  h[0] += h[1] + h[2] + h[3];
  for (int i = 1; i < 4; ++i) h[i] += h[0];
  Digest digest;
  std::memcpy(digest.words, h, sizeof h);
  return digest;
}

Digest Murmur3Of(const void* data, size_t size) {
  Murmur3 digest;
  digest.Add(data, size);
  return digest.Value();
}

}  // namespace zelmora
