// The digest that ties a copy of the database to the master as it was
// published. It guards against damage (a wrong byte from a network card, a
// redirector's cache or a disk), not against someone who means harm:
// whoever can write the master can write its digest too.
//
// The content is cut into pieces of kDigestPiece bytes; each piece has its
// XXH64, and the digest is the XXH64 of the content's length followed by the
// pieces' digests (each 8 bytes, little-endian). So the pieces can be
// digested on several cores at once, and one pass in order gives the same.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "digest/xxh64.h"

namespace zelmora {

constexpr uint64_t kDigestPiece = 8u << 20;

// The digest of pieces already digested, in order.
uint64_t CombinePieceDigests(uint64_t length,
                             const std::vector<uint64_t>& pieces);

// The digest of content that comes in order, in parts of any size.
class ContentDigest {
 public:
  void Add(const void* data, size_t size);
  uint64_t Value() const;

 private:
  Xxh64 piece_;
  uint64_t in_piece_ = 0;
  uint64_t length_ = 0;
  std::vector<uint64_t> pieces_;
};

uint64_t DigestOf(const std::string& bytes);

// 16 lower-case hexadecimal digits; and back (false unless exactly that).
std::string DigestText(uint64_t digest);
bool ParseDigestText(const std::string& text, uint64_t* digest);

}  // namespace zelmora
