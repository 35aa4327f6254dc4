// Feeds arbitrary bytes to the closure's reader, as every start reads the
// file from the share. Besides the sanitizers' findings, a closure that
// breaks the reader's promises stops the run: its message is one `close`
// would accept, and it writes back as a closure that reads the same (a
// message of line feeds read at the size limit once came back too large).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "closure/closure_file.h"

namespace {

void Require(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  zelmora::Closure closure;
  if (!zelmora::ParseClosure(input, &closure)) return 0;
  Require(input.size() <= zelmora::kMaxClosureBytes);
  Require(zelmora::ClosureMessageProblem(closure.message).empty());
  const std::string text = zelmora::FormatClosure(closure);
  zelmora::Closure again;
  Require(zelmora::ParseClosure(text, &again));
  Require(again.message == closure.message);
  Require(again.has_until == closure.has_until);
  if (closure.has_until) {
    Require(zelmora::ClosureUntilText(again.until) ==
            zelmora::ClosureUntilText(closure.until));
  }
  return 0;
}
