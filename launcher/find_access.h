// Where Access 97 is installed, from the machine-wide registry.
#pragma once

#include <string>

#include "platform/platform.h"

namespace zelmora {

// The Access program path and the registry value it came from.
struct AccessLocation {
  std::string path;        // as stored (untrimmed); blank when none found
  std::string subkey;      // below HKEY_LOCAL_MACHINE; "" when none found
  std::string value_name;  // "Path", or "" for the key's default value
};

// The lookup of every start, with the value that gave its answer.
AccessLocation LocateAccess(Platform& platform);

// The Access program path as stored (untrimmed), or a blank text when none
// of the known locations holds one.
std::string FindAccess(Platform& platform);

}  // namespace zelmora
