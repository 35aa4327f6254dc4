#include "digest/content_digest.h"

#include <algorithm>

namespace zelmora {
namespace {

void AddLittleEndian(Murmur3& digest, uint64_t value, int bytes) {
  unsigned char out[8];
  for (int i = 0; i < bytes; ++i, value >>= 8) {
    out[i] = static_cast<unsigned char>(value);
  }
  digest.Add(out, static_cast<size_t>(bytes));
}

}  // namespace

Digest CombinePieceDigests(uint64_t length, const std::vector<Digest>& pieces) {
  Murmur3 digest;
  AddLittleEndian(digest, length, 8);
  for (const Digest& piece : pieces) {
    for (const uint32_t word : piece.words) AddLittleEndian(digest, word, 4);
  }
  return digest.Value();
}

void ContentDigest::Add(const void* data, size_t size) {
  const unsigned char* bytes = static_cast<const unsigned char*>(data);
  length_ += size;
  while (size > 0) {
    const size_t take =
        static_cast<size_t>(std::min<uint64_t>(size, kDigestPiece - in_piece_));
    piece_.Add(bytes, take);
    in_piece_ += take;
    bytes += take;
    size -= take;
    if (in_piece_ == kDigestPiece) {
      pieces_.push_back(piece_.Value());
      piece_ = Murmur3();
      in_piece_ = 0;
    }
  }
}

Digest ContentDigest::Value() const {
  if (in_piece_ == 0) return CombinePieceDigests(length_, pieces_);
  std::vector<Digest> pieces = pieces_;
  pieces.push_back(piece_.Value());
  return CombinePieceDigests(length_, pieces);
}

Digest DigestOf(const std::string& bytes) {
  ContentDigest digest;
  digest.Add(bytes.data(), bytes.size());
  return digest.Value();
}

std::string DigestText(const Digest& digest) {
  static const char kHex[] = "0123456789abcdef";
  std::string text;
  for (const uint32_t word : digest.words) {
    for (int shift = 28; shift >= 0; shift -= 4)
      text += kHex[(word >> shift) & 15];
  }
  return text;
}

bool ParseDigestText(const std::string& text, Digest* digest) {
  if (text.size() != 32) return false;
  Digest value;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    uint32_t nibble;
    if (c >= '0' && c <= '9') {
      nibble = static_cast<uint32_t>(c - '0');
    } else if (c >= 'a' && c <= 'f') {
      nibble = static_cast<uint32_t>(c - 'a' + 10);
    } else {
      return false;
    }
    value.words[i / 8] = value.words[i / 8] << 4 | nibble;
  }
  *digest = value;
  return true;
}

}  // namespace zelmora
