#include "launcher/command_lines.h"

#include "common/text.h"

namespace zelmora {
namespace {

std::string Build(const LaunchPieces& pieces, const char* switches) {
  // The program path is quoted without its surrounding blanks; an unspaced
  // one stays exactly as stored.
  const std::string& access = pieces.access_path;
  const std::string program = access.find(' ') == std::string::npos
                                  ? access
                                  : "\"" + TrimSpaces(access) + "\"";
  return program + "  " + QuoteIfSpaced(pieces.database) + switches +
         QuoteIfSpaced(pieces.system_folder + "\\" + pieces.workgroup_name) +
         " /user " + QuoteIfSpaced(pieces.user) + " /pwd " +
         QuoteIfSpaced(pieces.password);
}

}  // namespace

std::string QuoteIfSpaced(const std::string& piece) {
  return piece.find(' ') == std::string::npos ? piece : "\"" + piece + "\"";
}

std::string LocalModeCommand(const LaunchPieces& pieces) {
  return Build(pieces, " /excl /wrkgrp ");
}

std::string RequestModeCommand(const LaunchPieces& pieces) {
  return Build(pieces, " /excl  /wrkgrp ");
}

}  // namespace zelmora
