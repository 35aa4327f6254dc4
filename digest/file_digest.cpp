#include "digest/file_digest.h"

#include <algorithm>
#include <memory>

#include "digest/content_digest.h"

namespace zelmora {
namespace {

constexpr size_t kReadSize = 1u << 20;
static_assert(kDigestPiece % kReadSize == 0 &&
                  kReadSize % kUncachedAlignment == 0,
              "reads never cross a piece and stay aligned");

// A read buffer aligned as reads past the cache need.
class AlignedBuffer {
 public:
  AlignedBuffer() : storage_(new char[kReadSize + kUncachedAlignment]) {}
  char* data() {
    const uintptr_t at = reinterpret_cast<uintptr_t>(storage_.get());
    return storage_.get() +
           (kUncachedAlignment - at % kUncachedAlignment) % kUncachedAlignment;
  }

 private:
  std::unique_ptr<char[]> storage_;
};

// Reads [offset, offset + size) in whole aligned parts, handing each to
// `take`.
template <typename Take>
uint32_t ReadRange(File& file, AlignedBuffer& buffer, uint64_t offset,
                   uint64_t size, Take&& take) {
  for (uint64_t done = 0; done < size;) {
    const size_t want =
        static_cast<size_t>(std::min<uint64_t>(kReadSize, size - done));
    // Past the cache a read must be whole aligned blocks; the end of the
    // file makes it short.
    const size_t ask = (want + kUncachedAlignment - 1) / kUncachedAlignment *
                       kUncachedAlignment;
    size_t got = 0;
    if (const uint32_t error =
            file.ReadAt(offset + done, buffer.data(), ask, &got)) {
      return error;
    }
    if (got < want) return kErrorHandleEof;
    take(buffer.data(), want);
    done += want;
  }
  return 0;
}

}  // namespace

size_t PieceCount(uint64_t length) {
  return static_cast<size_t>((length + kDigestPiece - 1) / kDigestPiece);
}

uint32_t DigestOfFile(File& file, uint64_t length, Digest* digest) {
  AlignedBuffer buffer;
  ContentDigest content;
  const uint32_t error = ReadRange(
      file, buffer, 0, length,
      [&](const char* data, size_t size) { content.Add(data, size); });
  if (error == 0) *digest = content.Value();
  return error;
}

uint32_t DigestPieces(File& file, uint64_t length, size_t first, size_t step,
                      std::vector<Digest>* pieces) {
  AlignedBuffer buffer;
  for (size_t piece = first; piece < PieceCount(length); piece += step) {
    const uint64_t offset = piece * kDigestPiece;
    Murmur3 digest;
    const uint32_t error = ReadRange(
        file, buffer, offset, std::min(kDigestPiece, length - offset),
        [&](const char* data, size_t size) { digest.Add(data, size); });
    if (error) return error;
    (*pieces)[piece] = digest.Value();
  }
  return 0;
}

}  // namespace zelmora
