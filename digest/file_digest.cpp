#include "digest/file_digest.h"

#include <algorithm>
#include <atomic>
#include <memory>

#include "digest/content_digest.h"

namespace zelmora {
namespace {

constexpr size_t kReadSize = 4u << 20;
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

// One piece's digest. The buffer is the caller's, kept from piece to piece:
// under Wine, taking and giving back megabytes for every piece costs more
// than the digest itself.
uint32_t DigestPiece(File& file, AlignedBuffer& buffer, uint64_t length,
                     size_t piece, Digest* digest) {
  const uint64_t offset = piece * kDigestPiece;
  Murmur3 piece_digest;
  const uint32_t error = ReadRange(
      file, buffer, offset, std::min(kDigestPiece, length - offset),
      [&](const char* data, size_t size) { piece_digest.Add(data, size); });
  if (error == 0) *digest = piece_digest.Value();
  return error;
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
    if (const uint32_t error =
            DigestPiece(file, buffer, length, piece, &(*pieces)[piece])) {
      return error;
    }
  }
  return 0;
}

struct ParallelDigest::State {
  Opener open;
  uint64_t length = 0;
  std::vector<Digest> pieces;
  uint32_t errors[kWorkers] = {};
  std::atomic<bool> stop{false};
  std::atomic<size_t> next{0};

  uint32_t Work() {
    uint32_t error = 0;
    const std::unique_ptr<File> file = open(&error);
    if (!file) return error ? error : kErrorInvalidHandle;
    AlignedBuffer buffer;
    const size_t count = pieces.size();
    for (size_t piece = next++; piece < count && !stop; piece = next++) {
      if ((error = DigestPiece(*file, buffer, length, piece, &pieces[piece]))) {
        return error;
      }
    }
    return 0;
  }
};

ParallelDigest::ParallelDigest(Platform& platform, Opener open, uint64_t length)
    : state_(std::make_shared<State>()), length_(length) {
  state_->open = std::move(open);
  state_->length = length;
  state_->pieces.resize(PieceCount(length));
  for (size_t n = 0; n < kWorkers; ++n) {
    // The work holds the state: a worker that outlives a caller that gave
    // up waiting must not touch what the caller let go.
    auto work = [state = state_, n] { state->errors[n] = state->Work(); };
    uint32_t error = 0;
    workers_[n] = platform.clock().StartWorker(work, &error);
    if (!workers_[n]) work();
  }
}

ParallelDigest::~ParallelDigest() {
  state_->stop = true;
  WaitAll(60000);
}

bool ParallelDigest::WaitAll(uint32_t bound_ms) {
  bool done = true;
  for (std::unique_ptr<Worker>& worker : workers_) {
    if (worker && !worker->WaitDone(bound_ms)) done = false;
    if (done) worker.reset();
  }
  return done;
}

uint32_t ParallelDigest::Result(uint32_t bound_ms, Digest* digest) {
  if (!WaitAll(bound_ms)) return kDigestNotFinished;
  for (const uint32_t error : state_->errors) {
    if (error) return error;
  }
  *digest = CombinePieceDigests(length_, state_->pieces);
  return 0;
}

}  // namespace zelmora
