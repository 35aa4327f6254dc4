// What a user sees: message boxes, the window system's pending events and
// shortcut files.
#pragma once

#include <cstdint>
#include <string>

namespace zelmora {

// A shortcut (.lnk file): the program it starts and the folder it starts
// in.
struct Shortcut {
  std::string target;
  std::string working_folder;
};

class Desktop {
 public:
  virtual ~Desktop() = default;

  virtual int MessageBox(const std::string& text, const std::string& title,
                         uint32_t flags) = 0;
  virtual void ProcessPendingEvents() = 0;
  // Reads or writes the shortcut file `path`. Return 0 or an error.
  virtual uint32_t ReadShortcut(const std::string& path,
                                Shortcut* shortcut) = 0;
  virtual uint32_t WriteShortcut(const std::string& path,
                                 const Shortcut& shortcut) = 0;
};

}  // namespace zelmora
