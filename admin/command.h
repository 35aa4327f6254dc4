// One command of the administrator's tool.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace zelmora::admin {

// Exit statuses shared by every command.
enum ExitStatus { kExitOk = 0, kExitFailure = 1, kExitUsage = 2 };

struct CommandContext {
  Platform& platform;
  std::ostream& out;
  std::ostream& err;
};

struct Command {
  const char* name;
  const char* usage;  // arguments, as shown by --help
  const char* summary;
  // `args` are the words after the command's name, in UTF-8.
  int (*run)(const std::vector<std::string>& args, CommandContext& context);
  bool windows_only = false;
  // More for `zelmora-admin COMMAND --help`, one paragraph, or nullptr.
  const char* details = nullptr;
  // For a Windows-only command, why the native tool cannot run it, or
  // nullptr.
  const char* windows_reason = nullptr;
};

// Each group of commands lives in its own file and lists itself here.
std::vector<Command> ConcealedCommands();
std::vector<Command> EngineCommands();
std::vector<Command> RegistryCommands();
std::vector<Command> LauncherCommands();
std::vector<Command> ListingCommands();
std::vector<Command> PublishCommands();
std::vector<Command> StatusCommands();
std::vector<Command> ConfigureCommands();
std::vector<Command> FleetCommands();
std::vector<Command> InstallCommands();

// Every command, in the order --help lists them.
std::vector<Command> AllCommands();
std::vector<Command> ShellFilesCommands();

}  // namespace zelmora::admin
