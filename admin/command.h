// One command of the administrator's tool.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace zelmora::admin {

// Exit statuses shared by every command.
enum ExitStatus { kExitOk = 0, kExitFailure = 1, kExitUsage = 2 };

// What a command needs besides its words, as flags.
enum CommandNeeds : unsigned {
  kNeedsNothing = 0,
  // The Windows build: it works on the Windows it runs on.
  kWindowsOnly = 1,
  // The network folder, however long its file server takes to answer: its
  // calls wait on the administrator's patient share, which says what it
  // waits for (shareguard/).
  kWaitsForShare = 2,
};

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
  unsigned needs = kNeedsNothing;
  // More for `zelmora-admin COMMAND --help`, one paragraph, or nullptr.
  const char* details = nullptr;
  // For a Windows-only command, why the native tool cannot run it, or
  // nullptr.
  const char* windows_reason = nullptr;
};

// One line on standard error, "zelmora-admin: MESSAGE"; returns the exit
// status of words that do not parse, or of work that failed or was refused.
int UsageError(CommandContext& context, const std::string& message);
int Failed(CommandContext& context, const std::string& message);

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
