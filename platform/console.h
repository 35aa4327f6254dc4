// The console side of the command-line tools: standard input and error as
// a terminal, lines typed or given, UTF-8 whatever the system's code pages
// are.
#pragma once

#include <cstddef>
#include <string>

namespace zelmora {

// How much of one line of input is read.
constexpr size_t kMaxInputLineBytes = 4096;

class Console {
 public:
  virtual ~Console() = default;

  // True when standard error is a terminal (a console window), not a file
  // or a pipe.
  virtual bool ErrorIsTerminal() = 0;
  // True when standard input is a terminal (a console), not a file or a
  // pipe.
  virtual bool InputIsTerminal() = 0;
  // A password that never is an argument: shows `prompt` on the terminal
  // and reads one line typed there without showing it, in UTF-8 and
  // without its line end. False when nothing could
  // be read (the input ended, or the typist pressed Ctrl+C).
  virtual bool ReadHiddenLine(const std::string& prompt, std::string* line) = 0;
  // The next line of standard input, as given, without its line end. False
  // when the input has ended. A line is read up to kMaxInputLineBytes, and
  // no further: an input without line ends (a device) cannot grow it
  // without bound. The same bound holds for a hidden line.
  virtual bool ReadInputLine(std::string* line) = 0;
};

}  // namespace zelmora
