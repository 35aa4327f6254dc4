// Digests of files read through the platform.
#pragma once

#include <cstdint>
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

}  // namespace zelmora
