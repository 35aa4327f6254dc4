#include "launcher/closure_check.h"

#include "launcher/messages.h"

namespace zelmora {

ClosureCheck CheckClosureIn(Platform& platform, const std::string& folder) {
  ClosureCheck check;
  if (folder.empty()) return check;
  check.path = folder + kClosureFileName;
  check.read = ReadClosureFile(platform, check.path);
  switch (check.read.state) {
    case ClosureRead::State::kNone:
      break;
    case ClosureRead::State::kUnreadable:
      check.in_force = true;
      break;
    case ClosureRead::State::kReadable:
      check.expired =
          ClosureExpired(check.read.closure, platform.clock().Now());
      check.in_force = !check.expired;
      break;
  }
  return check;
}

std::string ClosureBoxText(const ClosureCheck& check) {
  if (check.read.state != ClosureRead::State::kReadable) {
    return messages::kClosedUnreadable;
  }
  const Closure& closure = check.read.closure;
  if (!closure.has_until) return closure.message;
  return closure.message + "\r\n\r\n" + messages::kClosedUntil +
         ClosureUntilText(closure.until);
}

}  // namespace zelmora
