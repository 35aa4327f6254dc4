#include "admin/command.h"

namespace zelmora::admin {

std::vector<Command> EngineCommands() { return {}; }

}  // namespace zelmora::admin
