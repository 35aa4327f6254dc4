#include "admin/command.h"

namespace zelmora::admin {

int UsageError(CommandContext& context, const std::string& message) {
  context.err << "zelmora-admin: " << message << '\n';
  return kExitUsage;
}

int Failed(CommandContext& context, const std::string& message) {
  context.err << "zelmora-admin: " << message << '\n';
  return kExitFailure;
}

}  // namespace zelmora::admin
