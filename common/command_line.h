#pragma once

#include <string>

namespace zelmora {

// The argument text of a Windows command line: everything after the program
// name (quoted or not) and the blanks that follow it.
std::string ArgumentsAfterProgramName(const std::string& command_line);

}  // namespace zelmora
