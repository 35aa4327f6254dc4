#include "digest/pipelined_digest.h"

#include <algorithm>

#include "digest/content_digest.h"
#include "digest/file_digest.h"

namespace zelmora {
namespace {

// Digesting 8 MB in memory takes milliseconds.
constexpr uint32_t kPieceBoundMs = 60000;

size_t Slot(uint64_t offset) {
  return static_cast<size_t>(offset / kDigestPiece % 2);
}

}  // namespace

PipelinedDigest::PipelinedDigest(Platform& platform, uint64_t total)
    : platform_(platform),
      total_(total),
      pieces_(
          std::make_shared<std::vector<zelmora::Digest>>(PieceCount(total))) {
  for (auto& buffer : buffers_) {
    buffer = std::make_shared<std::vector<char>>(
        static_cast<size_t>(std::min(total, kDigestPiece)));
  }
}

PipelinedDigest::~PipelinedDigest() {
  for (std::unique_ptr<Worker>& worker : workers_) {
    if (worker) worker->WaitDone(kPieceBoundMs);
  }
}

bool PipelinedDigest::Finish(std::unique_ptr<Worker>& worker) {
  if (worker && !worker->WaitDone(kPieceBoundMs)) return false;
  worker.reset();
  return true;
}

std::vector<char>* PipelinedDigest::Buffer(uint64_t offset) {
  const size_t slot = Slot(offset);
  return Finish(workers_[slot]) ? buffers_[slot].get() : nullptr;
}

void PipelinedDigest::Digest(uint64_t offset, size_t size) {
  const size_t slot = Slot(offset);
  auto work = [buffer = buffers_[slot], pieces = pieces_, size,
               piece = static_cast<size_t>(offset / kDigestPiece)] {
    (*pieces)[piece] = Murmur3Of(buffer->data(), size);
  };
  uint32_t error = 0;
  workers_[slot] = platform_.clock().StartWorker(work, &error);
  if (!workers_[slot]) work();
}

uint32_t PipelinedDigest::Result(zelmora::Digest* digest) {
  for (std::unique_ptr<Worker>& worker : workers_) {
    if (!Finish(worker)) return kDigestNotFinished;
  }
  *digest = CombinePieceDigests(total_, *pieces_);
  return 0;
}

}  // namespace zelmora
