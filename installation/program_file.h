// Program files that carry an installation block, as the tool reads and
// writes them: the launcher to configure, a launcher configured before, the
// launcher whose site's data a command needs.
#pragma once

#include <string>

#include "installation/installation_block.h"
#include "platform/platform.h"

namespace zelmora {

struct ProgramFile {
  std::string bytes;        // the whole file
  size_t block_offset = 0;  // where its one block begins
  BlockReading reading;
};

// Reads the program at `path` and its block. Returns "" or why it cannot be
// used, in a few words that never hold a value: unreadable (with the
// platform's status), no block, several blocks. A damaged block is read
// (its reading says so).
std::string ReadProgramFile(Platform& platform, const std::string& path,
                            ProgramFile* program);

// Writes `bytes` as the file `path`, all or nothing: into a file beside it
// first, flushed to the disk, then renamed over `path`. On failure `path` is
// as it was and nothing is left beside it. The new file takes the
// permissions of `permissions_from` (the executable bit on the build
// host). Returns 0 or the platform's error.
uint32_t WriteWholeFile(Platform& platform, const std::string& path,
                        const std::string& bytes,
                        const std::string& permissions_from);

// The file `WriteWholeFile` writes before renaming it.
std::string FileBeside(const std::string& path);

}  // namespace zelmora
