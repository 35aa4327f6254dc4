#include "admin/command.h"

namespace zelmora::admin {

std::vector<Command> AllCommands() {
  std::vector<Command> all;
  for (auto group :
       {ConcealedCommands, EngineCommands, RegistryCommands, LauncherCommands,
        ListingCommands, ShellFilesCommands, PublishCommands, StatusCommands,
        FleetCommands, ConfigureCommands, InstallCommands}) {
    for (const Command& command : group()) all.push_back(command);
  }
  return all;
}

}  // namespace zelmora::admin
