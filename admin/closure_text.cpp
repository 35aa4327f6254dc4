#include "admin/closure_text.h"

namespace zelmora::admin {

std::string ClosureStateText(const ClosureRead& closure, bool expired) {
  switch (closure.state) {
    case ClosureRead::State::kNone:
      return "";
    case ClosureRead::State::kUnreadable:
      return "closed: the closure file cannot be read, so starts show the "
             "fixed message";
    case ClosureRead::State::kReadable:
      break;
  }
  const Closure& c = closure.closure;
  if (expired) {
    return "closure expired at " + ClosureUntilText(c.until) +
           ", it holds nothing back";
  }
  return "closed until " + (c.has_until ? ClosureUntilText(c.until)
                                        : std::string("zelmora-admin open"));
}

}  // namespace zelmora::admin
