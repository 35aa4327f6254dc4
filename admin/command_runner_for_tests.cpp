#include "admin/command_runner_for_tests.h"

#include <gtest/gtest.h>

#include <sstream>

#include "admin/command.h"

namespace zelmora::admin {

CommandOutcome RunCommand(Platform& platform,
                          const std::vector<std::string>& words) {
  std::ostringstream out, err;
  CommandContext context{platform, out, err};
  for (const Command& command : AllCommands()) {
    if (!words.empty() && words[0] == command.name) {
      const int status = command.run({words.begin() + 1, words.end()}, context);
      return {status, out.str(), err.str()};
    }
  }
  ADD_FAILURE() << "no command " << (words.empty() ? "" : words[0]);
  return {};
}

}  // namespace zelmora::admin
