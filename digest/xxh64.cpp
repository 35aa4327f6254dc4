#include "digest/xxh64.h"

#include <algorithm>
#include <cstring>

namespace zelmora {
namespace {

constexpr uint64_t kPrime1 = 0x9E3779B185EBCA87ull;
constexpr uint64_t kPrime2 = 0xC2B2AE3D27D4EB4Full;
constexpr uint64_t kPrime3 = 0x165667B19E3779F9ull;
constexpr uint64_t kPrime4 = 0x85EBCA77C2B2AE63ull;
constexpr uint64_t kPrime5 = 0x27D4EB2F165667C5ull;

inline uint64_t RotateLeft(uint64_t value, int bits) {
  return (value << bits) | (value >> (64 - bits));
}

// The content is read as little-endian words, without alignment demands;
// every machine this runs on is little-endian, where the copy is one load.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__,
              "the digest reads words in the machine's order");

inline uint64_t Read64(const unsigned char* p) {
  uint64_t value;
  std::memcpy(&value, p, sizeof value);
  return value;
}

inline uint32_t Read32(const unsigned char* p) {
  uint32_t value;
  std::memcpy(&value, p, sizeof value);
  return value;
}

inline uint64_t Round(uint64_t lane, uint64_t input) {
  return RotateLeft(lane + input * kPrime2, 31) * kPrime1;
}

inline uint64_t Merge(uint64_t digest, uint64_t lane) {
  return (digest ^ Round(0, lane)) * kPrime1 + kPrime4;
}

}  // namespace

Xxh64::Xxh64() : lanes_{kPrime1 + kPrime2, kPrime2, 0, 0 - kPrime1} {}

void Xxh64::Stripe(const unsigned char* bytes) {
  lanes_[0] = Round(lanes_[0], Read64(bytes));
  lanes_[1] = Round(lanes_[1], Read64(bytes + 8));
  lanes_[2] = Round(lanes_[2], Read64(bytes + 16));
  lanes_[3] = Round(lanes_[3], Read64(bytes + 24));
}

void Xxh64::Add(const void* data, size_t size) {
  const unsigned char* bytes = static_cast<const unsigned char*>(data);
  total_ += size;
  if (pending_size_ > 0) {
    const size_t take = std::min(size, sizeof pending_ - pending_size_);
    std::memcpy(pending_ + pending_size_, bytes, take);
    pending_size_ += take;
    bytes += take;
    size -= take;
    if (pending_size_ < sizeof pending_) return;
    Stripe(pending_);
    pending_size_ = 0;
  }
  for (; size >= 32; bytes += 32, size -= 32) Stripe(bytes);
  std::memcpy(pending_, bytes, size);
  pending_size_ = size;
}

uint64_t Xxh64::Value() const {
  uint64_t digest;
  if (total_ >= 32) {
    digest = RotateLeft(lanes_[0], 1) + RotateLeft(lanes_[1], 7) +
             RotateLeft(lanes_[2], 12) + RotateLeft(lanes_[3], 18);
    for (const uint64_t lane : lanes_) digest = Merge(digest, lane);
  } else {
    digest = kPrime5;
  }
  digest += total_;
  const unsigned char* p = pending_;
  size_t left = pending_size_;
  for (; left >= 8; p += 8, left -= 8) {
    digest ^= Round(0, Read64(p));
    digest = RotateLeft(digest, 27) * kPrime1 + kPrime4;
  }
  if (left >= 4) {
    digest ^= static_cast<uint64_t>(Read32(p)) * kPrime1;
    digest = RotateLeft(digest, 23) * kPrime2 + kPrime3;
    p += 4;
    left -= 4;
  }
  for (; left > 0; ++p, --left) {
    digest ^= *p * kPrime5;
    digest = RotateLeft(digest, 11) * kPrime1;
  }
  digest ^= digest >> 33;
  digest *= kPrime2;
  digest ^= digest >> 29;
  digest *= kPrime3;
  digest ^= digest >> 32;
  return digest;
}

uint64_t Xxh64Of(const void* data, size_t size) {
  Xxh64 digest;
  digest.Add(data, size);
  return digest.Value();
}

}  // namespace zelmora
