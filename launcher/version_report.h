// The diagnostic report of the version check, shown when the launcher was
// started with an argument.
#pragma once

#include <string>

#include "platform/platform.h"

namespace zelmora {

struct VersionFacts {
  std::string local_path;
  std::string network_path;
  double local_version = 0;
  double network_version = 0;
  bool replaced = false;
  std::string error;  // the most recent failure's description, or ""
};

// Rendered only when it is shown: the texts of numbers come from the
// system's variant conversion, which a plain start need not load.
std::string VersionReport(Platform& platform, const VersionFacts& facts);

}  // namespace zelmora
