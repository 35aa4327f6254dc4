// Small files read and replaced whole: the start records and the closure,
// which others read while they change.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/platform.h"

namespace zelmora {

// The system's "file too large".
inline constexpr uint32_t kErrorFileTooLarge = 223;

// Reads all of `path` into `*bytes` when it holds at most `max_bytes`;
// otherwise nothing is read and the result is kErrorFileTooLarge. Returns
// 0 or the error. Others may go on reading and writing it meanwhile.
uint32_t ReadWholeFile(Platform& platform, const std::string& path,
                       size_t max_bytes, std::string* bytes);

// Makes the file `path` anew, for writing and shared with nobody, never
// opening one already there: a leftover, or a link planted to have a file
// written through it, is removed first (the name goes, not what it leads
// to). Null and `*error` when it cannot be made.
std::unique_ptr<File> CreateAnew(Platform& platform, const std::string& path,
                                 uint32_t* error);

// Writes `bytes` beside `path` (its name with `working_suffix` added) and
// renames that over `path`, so a reader sees the old file or the new one,
// never a part. `flush`: on the disk before the rename. On failure the
// working file is removed and `path` is as it was. Returns 0 or the error.
// The working file is made anew, never opened where it is: one already
// there (a leftover, or a link planted to have a file written through it)
// is removed first, so the caller must hold what keeps others from
// writing `path` at the same time. `permissions_from`, when given, is the
// file whose permissions the new one takes.
uint32_t ReplaceWholeFile(Platform& platform, const std::string& path,
                          const std::string& bytes,
                          const std::string& working_suffix, bool flush,
                          const std::string& permissions_from = "");

}  // namespace zelmora
