// Small steps on the files of the network folder that publish, rollback
// and verify share, each raising Failure with a line that names the file.
// `WithError` and `Exists` are the program's own (common/).
#pragma once

#include <cstdint>
#include <string>

#include "common/failure.h"
#include "common/failure_numbers.h"
#include "common/file_presence.h"
#include "platform/platform.h"

namespace zelmora::admin {

// "" when `path` is a regular file or nothing at all; otherwise the one
// line that refuses it: "`what` is a symbolic link, not a regular file".
// A link is refused wherever it leads: the tool writes and renames only
// files of its own.
std::string NotAFileProblem(Platform& platform, const std::string& path,
                            const std::string& what);
// Raises Failure(kErrorNotAFile) with that line.
void RequireFileOrNothing(Platform& platform, const std::string& path,
                          const std::string& what);

// For a file that is only read: "" unless `path` (a link followed) is a
// device, a FIFO or a folder, then the one line that refuses it. Whatever
// else keeps it from being read is left to the reader to tell.
std::string NotReadableFileProblem(Platform& platform, const std::string& path,
                                   const std::string& what);
// Raises Failure(kErrorNotAFile) with that line.
void RequireReadableFile(Platform& platform, const std::string& path,
                         const std::string& what);

FileStamp StampOf(Platform& platform, const std::string& path);

// A working file goes, read-only or not. It may be a second name of the
// master, whose attributes then change with it: the caller puts them back.
void RemoveIfThere(Platform& platform, const std::string& path);

// A working file of a run that was ended midway; raises Failure when it
// stays, since the next step would meet it.
void RemoveLeftover(Platform& platform, const std::string& path);

}  // namespace zelmora::admin
