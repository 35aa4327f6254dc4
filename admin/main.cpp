// zelmora-admin: the companion tool for administrators and support.
#include <iostream>
#include <memory>

#include "admin/command.h"
#include "platform/console.h"
#include "platform/system_platform.h"

namespace zelmora::admin {
namespace {

#ifdef _WIN32
constexpr bool kWindowsBuild = true;
#else
constexpr bool kWindowsBuild = false;
#endif

void PrintHelp(std::ostream& out, const std::vector<Command>& commands) {
  out << "usage: zelmora-admin COMMAND [ARGUMENTS]\n\ncommands:\n";
  for (const Command& command : commands) {
    out << "  " << command.name << ' ' << command.usage << "\n      "
        << command.summary << (command.windows_only ? " (Windows build)" : "")
        << '\n';
  }
}

int Main(const std::vector<std::string>& words) {
  const std::vector<Command> commands = AllCommands();
  if (words.empty() || words[0] == "--help" || words[0] == "-h" ||
      words[0] == "help") {
    PrintHelp(words.empty() ? std::cerr : std::cout, commands);
    return words.empty() ? kExitUsage : kExitOk;
  }
  for (const Command& command : commands) {
    if (words[0] != command.name) continue;
    if (command.windows_only && !kWindowsBuild) {
      std::cerr << "zelmora-admin: " << command.name
                << " needs the Windows build (zelmora-admin.exe)\n";
      return kExitUsage;
    }
    std::unique_ptr<Platform> platform = MakeSystemPlatform();
    CommandContext context{*platform, std::cout, std::cerr};
    return command.run({words.begin() + 1, words.end()}, context);
  }
  std::cerr << "zelmora-admin: unknown command '" << words[0]
            << "' (try --help)\n";
  return kExitUsage;
}

}  // namespace
}  // namespace zelmora::admin

int main(int argc, char** argv) {
  zelmora::PrepareConsole();
  return zelmora::admin::Main(zelmora::ConsoleArguments(argc, argv));
}
