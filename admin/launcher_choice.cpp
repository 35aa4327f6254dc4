#include "admin/launcher_choice.h"

#include "installation/program_file.h"
#include "launcher/start_places.h"

namespace zelmora::admin {

std::string FolderOf(const std::string& path) {
  const size_t separator = path.find_last_of("\\/");
  return separator == std::string::npos ? "" : path.substr(0, separator + 1);
}

int ChooseLauncher(CommandContext& context, const ParsedArguments& parsed,
                   bool needs_site, LauncherChoice* choice) {
  const auto option = parsed.options.find("--launcher");
  const bool named = option != parsed.options.end();
  // The tool's own installation: what is in use before a command chose.
  if (!named && ActiveBlock().state == BlockState::kConfigured) {
    choice->path.clear();
    choice->reading = ActiveBlock();
    return kExitOk;
  }
  const std::string path =
      named
          ? option->second
          : FolderOf(context.platform.processes().ModulePath()) + kLauncherName;
  ProgramFile program;
  const std::string problem = ReadProgramFile(context.platform, path, &program);
  if (!problem.empty()) {
    if (!named) {
      return Failed(context, "this tool carries no installation and " + path +
                                 " " + problem +
                                 ": name the site's launcher with "
                                 "--launcher PATH");
    }
    return Failed(context, path + " " + problem);
  }
  if (program.reading.state == BlockState::kDamaged) {
    return Failed(context, path + ": its installation block is damaged (" +
                               program.reading.problem +
                               "); configure it again");
  }
  if (needs_site && program.reading.state == BlockState::kUnconfigured) {
    return Failed(context, path +
                               " is not configured yet: it carries no site's "
                               "data (zelmora-admin configure)");
  }
  choice->path = path;
  choice->reading = program.reading;
  return kExitOk;
}

}  // namespace zelmora::admin
