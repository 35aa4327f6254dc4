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

// The state is held in locals while blocks go through: kept in the object,
// every store to it could change the bytes being read (they are read as
// chars), so the compiler would reload and store it block by block, at a
// third of the speed in 32-bit code.
struct State {
  uint32_t h0, h1, h2, h3;
};

inline void MixBlock(State& s, const unsigned char* bytes) {
  uint32_t k[4];
  std::memcpy(k, bytes, sizeof k);
  s.h0 ^= Mix(k[0], kC1, 15, kC2);
  s.h0 = (RotateLeft(s.h0, 19) + s.h1) * 5 + 0x561ccd1b;
  s.h1 ^= Mix(k[1], kC2, 16, kC3);
  s.h1 = (RotateLeft(s.h1, 17) + s.h2) * 5 + 0x0bcaa747;
  s.h2 ^= Mix(k[2], kC3, 17, kC4);
  s.h2 = (RotateLeft(s.h2, 15) + s.h3) * 5 + 0x96cd1c35;
  s.h3 ^= Mix(k[3], kC4, 18, kC1);
  s.h3 = (RotateLeft(s.h3, 13) + s.h0) * 5 + 0x32ac3b17;
}

}  // namespace

void Murmur3::Blocks(const unsigned char* bytes, size_t count) {
  State s{h_[0], h_[1], h_[2], h_[3]};
  for (; count > 0; --count, bytes += 16) MixBlock(s, bytes);
  h_[0] = s.h0;
  h_[1] = s.h1;
  h_[2] = s.h2;
  h_[3] = s.h3;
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
    Blocks(pending_, 1);
    pending_size_ = 0;
  }
  Blocks(bytes, size / 16);
  bytes += size / 16 * 16;
  size %= 16;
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
