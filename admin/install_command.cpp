// install: a new workstation in one command, run there by an administrator
// by hand or from a Group Policy startup script; `--check` tells the same
// and changes nothing.
#include "admin/arguments.h"
#include "admin/command.h"
#include "admin/launcher_choice.h"
#include "admin/workstation_install.h"
#include "launcher/start_places.h"

namespace zelmora::admin {
namespace {

int RunInstall(const std::vector<std::string>& args, CommandContext& context) {
  std::vector<std::string> words = args;
  InstallRequest request;
  request.shortcut = !TakeFlag(&words, "--no-shortcut");
  request.check_only = TakeFlag(&words, "--check");
  request.replace_workgroup = TakeFlag(&words, "--replace-workgroup");
  const ParsedArguments parsed =
      ParseArguments(words, {"--workgroup-file", "--launcher"});
  if (!parsed.error.empty()) return UsageError(context, parsed.error);
  if (parsed.positional.size() != 1 || parsed.positional[0].empty()) {
    return UsageError(context, "expected the FOLDER to install into");
  }
  const auto workgroup = parsed.options.find("--workgroup-file");
  if (workgroup == parsed.options.end()) {
    return UsageError(context, "install needs --workgroup-file PATH");
  }
  request.folder = parsed.positional[0];
  for (char& c : request.folder) {
    if (c == '/') c = '\\';
  }
  while (request.folder.size() > 3 && request.folder.back() == '\\') {
    request.folder.pop_back();
  }
  request.workgroup_file = workgroup->second;
  const auto launcher = parsed.options.find("--launcher");
  request.launcher =
      launcher != parsed.options.end()
          ? launcher->second
          : FolderOf(context.platform.processes().ModulePath()) + kLauncherName;

  const InstallReport report = InstallWorkstation(context.platform, request);
  if (!report.refusal.empty()) {
    context.err << "zelmora-admin: " << report.refusal << '\n';
    return kExitFailure;
  }
  for (const InstallItem& item : report.items) {
    context.out << item.name << ": " << ItemStateText(item.state)
                << (item.detail.empty() ? "" : ": " + item.detail) << '\n';
  }
  context.out << "next start of this user: " << report.next_start << '\n';
  const bool ready = report.Ready();
  context.out << (ready ? "ready" : "not ready") << '\n';
  return ready ? kExitOk : kExitFailure;
}

}  // namespace

std::vector<Command> InstallCommands() {
  return {
      {"install",
       "FOLDER --workgroup-file PATH [--launcher PATH] [--no-shortcut] "
       "[--replace-workgroup] [--check]",
       "set up this workstation: the site's launcher and this tool in "
       "FOLDER, the workgroup file in the system folder, a shortcut for all "
       "users",
       RunInstall, kWindowsOnly,
       "Run on the workstation, from a command prompt opened as "
       "administrator or from a Group Policy startup script. Copies the "
       "configured launcher (--launcher PATH, by default zelmora.exe beside "
       "this tool) and this tool into FOLDER; a launcher that is not "
       "configured, is damaged or carries no master path (configure "
       "--master) is refused. Copies the workgroup file (PATH; its bytes "
       "24-99 must be those the launcher writes back) into the system folder "
       "32-bit programs see (SysWOW64 on 64-bit Windows) under the name the "
       "launcher carries, neither hidden nor system; one already there that "
       "differs beyond its first 100 bytes (another site's) is refused "
       "(--replace-workgroup replaces it). Makes a shortcut on the desktop "
       "of all users to FOLDER\\zelmora.exe, starting in FOLDER "
       "(--no-shortcut: none). Everything is checked before anything is "
       "written: such a workgroup file, a launcher that is unreadable or not "
       "configured, a file that is there and cannot be read, a folder that "
       "takes no new file (tried with a working file, made and removed) are "
       "refused in one line, with nothing written. What is in place is not "
       "written again; each file is written beside and renamed; a write that "
       "fails midway puts back everything written before it, so the "
       "workstation is set up whole or left as it was (one line says which "
       "write failed). Then checks Access 97 and the master as a start finds "
       "them, and prints one line per item (done, already so, skipped or "
       "missing, and why) and what the next start of this user would do. "
       "--check changes nothing, tries no folder and tells the same. Exit "
       "status: 0 the workstation is ready, 1 something is missing, failed "
       "or was refused, 2 wrong arguments.",
       "it runs on the workstation it sets up"},
  };
}

}  // namespace zelmora::admin
