// Runs one admin command against a platform and captures what it printed.
#pragma once

#include <string>
#include <vector>

#include "platform/platform.h"
#include "tests/support/only_in_tests.h"

namespace zelmora::admin {

struct CommandOutcome {
  int status = -1;
  std::string out;
  std::string err;
};

// `words` is the command's name followed by its arguments.
CommandOutcome RunCommand(Platform& platform,
                          const std::vector<std::string>& words);

}  // namespace zelmora::admin
