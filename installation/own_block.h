// The installation block a program carries in its own image.
#pragma once

#include <string>

namespace zelmora {

// The block's bytes as the program's image holds them while it runs: what
// the build put there, or what `zelmora-admin configure` wrote over it in
// the file since.
std::string OwnBlockBytes();

}  // namespace zelmora
