// The shell's file operations and profile (.ini) files: files too, but
// through the shell's own copy and the profile API. Apart from the desktop
// because whoever guards the files guards these as well.
#pragma once

#include <cstdint>
#include <string>

namespace zelmora {

// One record for the shell's file operation (SHFileOperation).
struct ShellOperation {
  uint32_t function = 0;  // 1 move, 2 copy, 3 delete, 4 rename
  std::string from;
  std::string to;
  bool has_to = false;  // false hands the shell a null destination
  uint16_t flags = 0;
};

struct ShellOutcome {
  int result = 0;  // the shell's result number, 0 for success
  bool any_aborted = false;
};

class ShellFiles {
 public:
  virtual ~ShellFiles() = default;

  virtual ShellOutcome ShellFileOperation(const ShellOperation& op) = 0;
  // Returns the platform's count; `*text` receives the buffer's contents up
  // to its first NUL.
  virtual uint32_t GetProfileString(const std::string& file,
                                    const std::string& section,
                                    const std::string& key,
                                    const std::string& fallback,
                                    uint32_t buffer_size,
                                    std::string* text) = 0;
  virtual bool WriteProfileString(const std::string& file,
                                  const std::string& section,
                                  const std::string& key,
                                  const std::string& text) = 0;
};

}  // namespace zelmora
