// The two Access command lines: the local copy for exclusive use, or the
// requested database for exclusive use.
#pragma once

#include <string>

namespace zelmora {

struct LaunchPieces {
  std::string access_path;    // as FindAccess returned it
  std::string database;       // the local copy or the requested database
  std::string system_folder;  // no trailing backslash
  std::string workgroup_name;
  std::string user;
  std::string password;
};

std::string LocalModeCommand(const LaunchPieces& pieces);
std::string RequestModeCommand(const LaunchPieces& pieces);

// A piece holding a space is enclosed in double quotation marks, so that
// Access receives a path under "Program Files" as one argument.
std::string QuoteIfSpaced(const std::string& piece);

}  // namespace zelmora
