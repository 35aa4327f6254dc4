// Digests of files read through the platform.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "digest/murmur3.h"
#include "platform/platform.h"

namespace zelmora {

// Reads the first `length` bytes of `file` and gives their digest
// (content_digest.h). Reads are whole, aligned MiB, so a file opened with
// OpenUncached reads too. Returns 0, the read's error, or
// kErrorHandleEof when the file ends before `length`.
uint32_t DigestOfFile(File& file, uint64_t length, Digest* digest);

// The digests of pieces `first`, `first + step`, ... of a file of
// `length` bytes, put at their places in `pieces` (sized for all of them by
// the caller): one share of the work of several cores.
uint32_t DigestPieces(File& file, uint64_t length, size_t first, size_t step,
                      std::vector<Digest>* pieces);

// How many pieces a file of `length` bytes has.
size_t PieceCount(uint64_t length);

// What ParallelDigest::Result gives for work that did not end in time
// (ERROR_TIMEOUT).
constexpr uint32_t kDigestNotFinished = 1460;

// The digest of a file's first `length` bytes, worked out on threads of
// their own (Clock::StartWorker), each reading with a handle of its own
// from `open` and taking the next piece nobody has taken: the work goes on
// while the caller does something else. Until the work has ended the file
// is open, so destroying this stops the work and waits for it.
class ParallelDigest {
 public:
  using Opener = std::function<std::unique_ptr<File>(uint32_t* error)>;
  static constexpr size_t kWorkers = 2;

  ParallelDigest(Platform& platform, Opener open, uint64_t length);
  ~ParallelDigest();
  ParallelDigest(const ParallelDigest&) = delete;
  ParallelDigest& operator=(const ParallelDigest&) = delete;

  // Waits up to `bound_ms` for each worker. Returns 0 with the digest, a
  // read's error, or kDigestNotFinished.
  uint32_t Result(uint32_t bound_ms, Digest* digest);

 private:
  struct State;
  bool WaitAll(uint32_t bound_ms);

  std::shared_ptr<State> state_;
  std::unique_ptr<Worker> workers_[kWorkers];
  uint64_t length_;
};

}  // namespace zelmora
