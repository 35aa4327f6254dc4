#include "shellfiles/shell_operations.h"

namespace zelmora {
namespace {

enum ShellFunction : uint32_t {
  kMove = 1,
  kCopy = 2,
  kDelete = 3,
  kRename = 4
};
// Undo allowed and nothing else: no flag that silences the shell's questions.
constexpr uint16_t kAllowUndo = 0x40;

int Run(Platform& platform, uint32_t function, const std::string& from,
        const std::string* to, bool* aborted) {
  ShellOperation op;
  op.function = function;
  op.from = from;
  op.has_to = to != nullptr;
  if (to) op.to = *to;
  op.flags = kAllowUndo;
  const ShellOutcome outcome = platform.shell_files().ShellFileOperation(op);
  if (aborted) *aborted = outcome.any_aborted;
  return outcome.result;
}

}  // namespace

int ShellMove(Platform& platform, const std::string& from,
              const std::string& to, bool* aborted) {
  return Run(platform, kMove, from, &to, aborted);
}

int ShellCopy(Platform& platform, const std::string& from,
              const std::string& to, bool* aborted) {
  return Run(platform, kCopy, from, &to, aborted);
}

int ShellDelete(Platform& platform, const std::string& path, bool* aborted) {
  return Run(platform, kDelete, path, nullptr, aborted);
}

int ShellRename(Platform& platform, const std::string& from,
                const std::string& to, bool* aborted) {
  return Run(platform, kRename, from, &to, aborted);
}

}  // namespace zelmora
