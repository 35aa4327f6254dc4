// A file as it was before a run changed it, kept until the whole run has
// succeeded: a run that fails midway puts back what it had replaced.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/platform.h"

namespace zelmora::admin {

struct KeptFile {
  std::string path;
  bool existed = false;
  std::string bytes;
  uint32_t attributes = 0;
};

// Reads what is at `path` now, a file of at most `max_bytes` or nothing.
// Returns 0, or why it cannot be kept (kErrorNotAFile when a folder has the
// name); a file that cannot be kept must not be replaced.
uint32_t KeepFile(Platform& platform, const std::string& path, size_t max_bytes,
                  KeptFile* kept);

// Puts `kept` back: its bytes (written beside under `working_suffix` and
// renamed) and attributes, or no file where there was none. Returns 0 or
// the error.
uint32_t PutBackFile(Platform& platform, const KeptFile& kept,
                     const std::string& working_suffix);

}  // namespace zelmora::admin
