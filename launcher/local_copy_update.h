// Replaces the local copy with the network copy without ever leaving the
// workstation without one: the new file is fetched beside the old one,
// checked, and swapped in with one replacing rename.
#pragma once

#include <string>

#include "engine/db_engine.h"
#include "platform/platform.h"

namespace zelmora {

struct UpdatePaths {
  std::string network;  // the network copy
  std::string local;    // the local copy; the new file is fetched to local_"
};

// Returns when the local copy has been replaced. Raises Failure (the old
// local copy untouched, no partial file left) when any step fails:
// a leftover that cannot be removed, a refused, cancelled or short copy, a
// copy whose version is not `expected_version`, or a failed replace.
void UpdateLocalCopy(Platform& platform, engine::DbEngine& engine,
                     const UpdatePaths& paths, double expected_version);

}  // namespace zelmora
