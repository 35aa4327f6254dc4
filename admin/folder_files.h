// Small steps on the files of the network folder that publish, rollback
// and verify share, each raising Failure with a line that names the file.
#pragma once

#include <cstdint>
#include <string>

#include "platform/platform.h"

namespace zelmora::admin {

// Numbers of the tool's own refusals; platform and engine failures keep
// theirs.
inline constexpr long kRefused = 1;

std::string WithError(const std::string& text, uint32_t error);

// Whether `path` is there; raises Failure when that cannot be told, since
// a master taken for absent would be replaced unchecked.
bool Exists(Platform& platform, const std::string& path);

FileStamp StampOf(Platform& platform, const std::string& path);

// A working file goes, read-only or not. It may be a second name of the
// master, whose attributes then change with it: the caller puts them back.
void RemoveIfThere(Platform& platform, const std::string& path);

// A working file of a run that was ended midway; raises Failure when it
// stays, since the next step would meet it.
void RemoveLeftover(Platform& platform, const std::string& path);

}  // namespace zelmora::admin
