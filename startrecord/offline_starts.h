// The starts that could not reach the share, kept on the workstation
// until a start reaches it and carries them in its record: how many, and
// when the latest began. A small text file in the launcher's folder.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/platform.h"

namespace zelmora {

inline constexpr char kOfflineStartsName[] = "zelmora.offline";
inline constexpr size_t kMaxOfflineStartsBytes = 256;

struct OfflineStarts {
  uint64_t count = 0;
  std::optional<LocalTime> last;
};

std::string FormatOfflineStarts(const OfflineStarts& starts);
// A file that is not one (damaged, foreign) reads as no starts: at worst
// the fleet misses a count, and the next offline start writes it anew.
OfflineStarts ParseOfflineStarts(const std::string& bytes);

}  // namespace zelmora
