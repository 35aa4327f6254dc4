// The digest that ties a copy of the database to the master as it was
// published. It guards against damage (a wrong byte from a network card, a
// redirector's cache or a disk), not against someone who means harm:
// whoever can write the master can write its digest too.
//
// The content is cut into pieces of kDigestPiece bytes; each piece has its
// MurmurHash3 (x86, 128 bits), and the digest is the MurmurHash3 of the
// content's length (8 bytes) followed by the pieces' digests (16 bytes
// each), all little-endian. So the pieces can be digested on several cores
// at once, and one pass in order gives the same.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "digest/murmur3.h"

namespace zelmora {

constexpr uint64_t kDigestPiece = 8u << 20;

// The digest of pieces already digested, in order.
Digest CombinePieceDigests(uint64_t length, const std::vector<Digest>& pieces);

// The digest of content that comes in order, in parts of any size.
class ContentDigest {
 public:
  void Add(const void* data, size_t size);
  Digest Value() const;

 private:
  Murmur3 piece_;
  uint64_t in_piece_ = 0;
  uint64_t length_ = 0;
  std::vector<Digest> pieces_;
};

Digest DigestOf(const std::string& bytes);

// 32 lower-case hexadecimal digits; and back (false unless exactly that).
std::string DigestText(const Digest& digest);
bool ParseDigestText(const std::string& text, Digest* digest);

}  // namespace zelmora
