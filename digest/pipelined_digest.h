// The digest of content that passes through in pieces, as in a copy: each
// piece is digested on a worker while the caller fills the other of two
// buffers with the next one, so the digest costs the copy no time.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "digest/file_digest.h"
#include "digest/murmur3.h"
#include "platform/platform.h"

namespace zelmora {

class PipelinedDigest {
 public:
  PipelinedDigest(Platform& platform, uint64_t total);
  ~PipelinedDigest();
  PipelinedDigest(const PipelinedDigest&) = delete;
  PipelinedDigest& operator=(const PipelinedDigest&) = delete;

  // The buffer for the piece that starts at `offset` (a multiple of
  // kDigestPiece), once the digest of the piece it held before is done.
  // Null when that digest did not finish.
  std::vector<char>* Buffer(uint64_t offset);
  // The piece at `offset` is in its buffer, `size` bytes long.
  void Digest(uint64_t offset, size_t size);
  // Returns 0 with the digest of all the pieces, or kDigestNotFinished.
  uint32_t Result(zelmora::Digest* digest);

 private:
  bool Finish(std::unique_ptr<Worker>& worker);

  Platform& platform_;
  uint64_t total_;
  // The workers share the buffers and the results, so that none is let go
  // while in use.
  std::shared_ptr<std::vector<char>> buffers_[2];
  std::unique_ptr<Worker> workers_[2];
  std::shared_ptr<std::vector<zelmora::Digest>> pieces_;
};

}  // namespace zelmora
