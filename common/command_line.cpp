#include "common/command_line.h"

namespace zelmora {

std::string ArgumentsAfterProgramName(const std::string& command_line) {
  size_t i = 0;
  if (!command_line.empty() && command_line[0] == '"') {
    const size_t close = command_line.find('"', 1);
    i = close == std::string::npos ? command_line.size() : close + 1;
  } else {
    while (i < command_line.size() && command_line[i] != ' ' &&
           command_line[i] != '\t') {
      ++i;
    }
  }
  while (i < command_line.size() &&
         (command_line[i] == ' ' || command_line[i] == '\t')) {
    ++i;
  }
  return command_line.substr(i);
}

}  // namespace zelmora
