#include "admin/dispatch.h"

#include <memory>
#include <string>

#include "admin/command.h"
#include "shareguard/bounded_share.h"

namespace zelmora::admin {
namespace {

void PrintHelp(std::ostream& out, const std::vector<Command>& commands) {
  out << "usage: zelmora-admin COMMAND [ARGUMENTS]\n"
         "       zelmora-admin COMMAND --help\n"
         "       zelmora-admin --version\n\ncommands:\n";
  for (const Command& command : commands) {
    out << "  " << command.name << ' ' << command.usage << "\n      "
        << command.summary
        << ((command.needs & kWindowsOnly) ? " (Windows build)" : "") << '\n';
  }
  out << "\nExit status: 0 done, 1 the work failed, 2 wrong arguments.\n";
}

// `text` broken into lines of at most 78 columns at spaces.
std::string Wrapped(const std::string& text) {
  constexpr size_t kWidth = 78;
  std::string out, line;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find(' ', at);
    if (end == std::string::npos) end = text.size();
    const std::string word = text.substr(at, end - at);
    if (!line.empty() && line.size() + 1 + word.size() > kWidth) {
      out += line + '\n';
      line.clear();
    }
    line += (line.empty() ? "" : " ") + word;
    at = end + 1;
  }
  return out + line + '\n';
}

void PrintCommandHelp(std::ostream& out, const Command& command) {
  out << "usage: zelmora-admin " << command.name << ' ' << command.usage
      << "\n\n"
      << Wrapped(std::string(command.summary) +
                 ((command.needs & kWindowsOnly) ? " (Windows build)" : ""));
  if (command.details) out << '\n' << Wrapped(command.details);
}

// --help anywhere among the options asks for help; after "--" it is an
// argument like any other.
bool AsksForHelp(const std::vector<std::string>& args) {
  if (!args.empty() && args[0] == "-h") return true;
  for (const std::string& word : args) {
    if (word == "--") return false;
    if (word == "--help") return true;
  }
  return false;
}

}  // namespace

int RunAdminTool(const std::vector<std::string>& words, bool windows_build,
                 const std::function<Platform&()>& platform, std::ostream& out,
                 std::ostream& err) {
  const std::vector<Command> commands = AllCommands();
  if (words.empty()) {
    PrintHelp(err, commands);
    return kExitUsage;
  }
  if (words[0] == "--help" || words[0] == "-h" || words[0] == "help") {
    PrintHelp(out, commands);
    return kExitOk;
  }
  if (words[0] == "--version") {
    out << "zelmora-admin " << ZELMORA_VERSION << '\n';
    return kExitOk;
  }
  const std::vector<std::string> args(words.begin() + 1, words.end());
  for (const Command& command : commands) {
    if (words[0] != command.name) continue;
    if (AsksForHelp(args)) {
      PrintCommandHelp(out, command);
      return kExitOk;
    }
    if ((command.needs & kWindowsOnly) && !windows_build) {
      err << "zelmora-admin: " << command.name
          << " needs the Windows build (zelmora-admin.exe)"
          << (command.windows_reason
                  ? std::string(": ") + command.windows_reason
                  : std::string())
          << '\n';
      return kExitUsage;
    }
    if (!(command.needs & kWaitsForShare)) {
      CommandContext context{platform(), out, err};
      return command.run(args, context);
    }
    // However long the share takes: an administrator is told what for,
    // rather than left with a silent window.
    const std::unique_ptr<BoundedShare> share = BoundedShare::Patient(
        platform(), [&err, &command](const std::string& path) {
          err << "zelmora-admin: " << command.name << ": waiting for " << path
              << " to answer (5 seconds so far; is the file server or the "
                 "network down?)\n";
          err.flush();
        });
    CommandContext context{share->platform(), out, err};
    return command.run(args, context);
  }
  err << "zelmora-admin: unknown command '" << words[0] << "' (try --help)\n";
  return kExitUsage;
}

}  // namespace zelmora::admin
