#include "admin/command_runner_for_tests.h"

#include <sstream>

#include "admin/dispatch.h"

namespace zelmora::admin {

CommandOutcome RunCommand(Platform& platform,
                          const std::vector<std::string>& words) {
  std::ostringstream out, err;
  // The fake stands for Windows, so every command is there.
  const int status = RunAdminTool(
      words, true, [&]() -> Platform& { return platform; }, out, err);
  return {status, out.str(), err.str()};
}

}  // namespace zelmora::admin
