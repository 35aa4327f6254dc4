// Key paths: one text naming a registry key, "ROOT\sub\key".
#pragma once

#include <string>

#include "platform/platform.h"

namespace zelmora {

struct KeyPath {
  std::string root_name;  // the text before the first backslash
  std::string subkey;     // everything after it; may be empty or end in "\"
};

// Splits at the first backslash. A key path without one raises Failure
// (kKeyPathInvalid); the description names the path's root only.
KeyPath SplitKeyPath(const std::string& key_path);

// The predefined root handle for a root name (compared in upper case), or 0
// for any other name, with which every later registry call fails.
RegKey RootKey(const std::string& root_name);

}  // namespace zelmora
