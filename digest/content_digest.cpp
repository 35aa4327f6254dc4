#include "digest/content_digest.h"

#include <algorithm>

namespace zelmora {

uint64_t CombinePieceDigests(uint64_t length,
                             const std::vector<uint64_t>& pieces) {
  Xxh64 digest;
  const auto add = [&digest](uint64_t value) {
    unsigned char bytes[8];
    for (unsigned char& byte : bytes) {
      byte = static_cast<unsigned char>(value);
      value >>= 8;
    }
    digest.Add(bytes, sizeof bytes);
  };
  add(length);
  for (const uint64_t piece : pieces) add(piece);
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
      piece_ = Xxh64();
      in_piece_ = 0;
    }
  }
}

uint64_t ContentDigest::Value() const {
  if (in_piece_ == 0) return CombinePieceDigests(length_, pieces_);
  std::vector<uint64_t> pieces = pieces_;
  pieces.push_back(piece_.Value());
  return CombinePieceDigests(length_, pieces);
}

uint64_t DigestOf(const std::string& bytes) {
  ContentDigest digest;
  digest.Add(bytes.data(), bytes.size());
  return digest.Value();
}

std::string DigestText(uint64_t digest) {
  static const char kHex[] = "0123456789abcdef";
  std::string text(16, '0');
  for (int i = 15; i >= 0; --i, digest >>= 4) text[i] = kHex[digest & 15];
  return text;
}

bool ParseDigestText(const std::string& text, uint64_t* digest) {
  if (text.size() != 16) return false;
  uint64_t value = 0;
  for (const char c : text) {
    int nibble;
    if (c >= '0' && c <= '9') {
      nibble = c - '0';
    } else if (c >= 'a' && c <= 'f') {
      nibble = c - 'a' + 10;
    } else {
      return false;
    }
    value = value << 4 | static_cast<uint64_t>(nibble);
  }
  *digest = value;
  return true;
}

}  // namespace zelmora
