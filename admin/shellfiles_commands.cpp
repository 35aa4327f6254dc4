// shell-copy, ini-get, ini-set: the launcher's shell copy and profile-file
// access, for support staff checking a workstation.
#include "admin/command.h"
#include "shellfiles/ini_file.h"
#include "shellfiles/shell_operations.h"

namespace zelmora::admin {
namespace {

int Usage(CommandContext& context, const char* usage) {
  return UsageError(context, std::string("usage: ") + usage);
}

int RunShellCopy(const std::vector<std::string>& args,
                 CommandContext& context) {
  if (args.size() != 2) return Usage(context, "shell-copy FROM TO");
  bool aborted = false;
  const int result = ShellCopy(context.platform, args[0], args[1], &aborted);
  if (result != 0 || aborted) {
    context.err << "zelmora-admin: the shell's copy ended with " << result
                << (aborted ? " (cancelled)" : "") << '\n';
    return kExitFailure;
  }
  return kExitOk;
}

int RunIniGet(const std::vector<std::string>& args, CommandContext& context) {
  if (args.size() != 3) return Usage(context, "ini-get FILE SECTION KEY");
  context.out << ReadIni(context.platform, args[0], args[1], args[2]) << '\n';
  return kExitOk;
}

int RunIniSet(const std::vector<std::string>& args, CommandContext& context) {
  if (args.size() != 4) return Usage(context, "ini-set FILE SECTION KEY TEXT");
  WriteIni(context.platform, args[0], args[1], args[2], args[3]);
  return kExitOk;
}

}  // namespace

std::vector<Command> ShellFilesCommands() {
  return {
      {"shell-copy", "FROM TO",
       "copy a file through the shell (progress window, asks before replacing)",
       RunShellCopy, kWindowsOnly},
      {"ini-get", "FILE SECTION KEY", "print a profile-file entry", RunIniGet,
       kWindowsOnly},
      {"ini-set", "FILE SECTION KEY TEXT", "write a profile-file entry",
       RunIniSet, kWindowsOnly},
  };
}

}  // namespace zelmora::admin
