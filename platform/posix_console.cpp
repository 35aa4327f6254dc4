// The console of the native tool: the terminal speaks UTF-8 already.
#include <termios.h>
#include <unistd.h>

#include <cerrno>

#include "platform/posix_internal.h"

namespace zelmora {
namespace posix {
namespace {

void WriteError(const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n =
        ::write(STDERR_FILENO, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

// Reads up to a line break (not kept, nor a CR before it), or
// kMaxInputLineBytes. False when the input ended first (`*line` holds what
// came) or `cancel` was read.
bool ReadLineOf(int fd, std::string* line, char cancel) {
  line->clear();
  char c = 0;
  for (;;) {
    const ssize_t n = ::read(fd, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    if (cancel != '\0' && c == cancel) return false;
    if (c == '\n') {
      if (!line->empty() && line->back() == '\r') line->pop_back();
      return true;
    }
    *line += c;
    if (line->size() >= kMaxInputLineBytes) return true;
  }
  if (!line->empty() && line->back() == '\r') line->pop_back();
  return false;
}

class PosixConsole final : public Console {
 public:
  bool ErrorIsTerminal() override { return ::isatty(STDERR_FILENO) == 1; }
  bool InputIsTerminal() override { return ::isatty(STDIN_FILENO) == 1; }
  bool ReadHiddenLine(const std::string& prompt, std::string* line) override {
    struct termios shown;
    if (::tcgetattr(STDIN_FILENO, &shown) != 0) return false;
    // No echo, and Ctrl+C arrives as a character, so the terminal gets its
    // echo back whatever the typist does.
    struct termios hidden = shown;
    hidden.c_lflag &= ~static_cast<tcflag_t>(ECHO | ISIG);
    hidden.c_lflag |= ICANON;
    // Hidden before the prompt shows: what is typed after it never echoes,
    // and nothing typed already is thrown away.
    if (::tcsetattr(STDIN_FILENO, TCSADRAIN, &hidden) != 0) return false;
    WriteError(prompt);
    std::string typed;
    const bool whole = ReadLineOf(STDIN_FILENO, &typed, '\x03');
    ::tcsetattr(STDIN_FILENO, TCSADRAIN, &shown);
    WriteError("\n");
    if (!whole) return false;
    *line = typed;
    return true;
  }
  bool ReadInputLine(std::string* line) override {
    return ReadLineOf(STDIN_FILENO, line, '\0') || !line->empty();
  }
};

}  // namespace

}  // namespace posix

std::unique_ptr<Console> concerns::MakeConsole() {
  return std::make_unique<posix::PosixConsole>();
}

}  // namespace zelmora
