#include "admin/command.h"

namespace zelmora::admin {

std::vector<Command> RegistryCommands() { return {}; }

}  // namespace zelmora::admin
