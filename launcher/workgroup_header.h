// Restores the workgroup file's header before anything opens it.
#pragma once

#include <memory>
#include <string>

#include "platform/platform.h"

namespace zelmora {

// Bytes of the header block that the installation's workgroup file holds.
constexpr size_t kWorkgroupHeaderSize = 100;
constexpr size_t kWorkgroupTailOffset = 24;

// The 100-byte block written at offset 0: the fixed Jet signature followed by
// the installation's bytes 24-99. Raises Failure when the installation in
// use carries no site's values.
std::string WorkgroupHeader();

// Clears the file's attributes and writes the block at offset 0 in place;
// the rest of the file is left as it was. Raises Failure with the platform's
// error number when the attributes cannot be set or the file cannot be
// opened or written; descriptions never name the file.
void Undo18(Platform& platform, const std::string& path);

// Opens the workgroup file as the restore does (`kReadWrite`), or with the
// same sharing for reading only; raises the restore's Failure when it
// cannot. Support's status opens it this way and writes nothing.
std::unique_ptr<File> OpenForHeaderRestore(Platform& platform,
                                           const std::string& path,
                                           FileAccess access);

}  // namespace zelmora
