// The closure: one small file in the network folder by which the
// administrator keeps the application closed for maintenance. While it is
// in force a start shows its message and starts nothing. `zelmora-admin
// close` writes it (replaced whole), `zelmora-admin open` removes it.
//
// UTF-8 text, CR LF line ends: a first line, header lines, an empty line,
// then the administrator's message, which may have several lines:
//
//   zelmora closure 1
//   until=2026-12-14 07:30
//
//   The system is closed for the yearly stock count.
//
// "until" is optional and read by each workstation's own clock; a reader
// ignores header names it does not know.
#pragma once

#include <string>

#include "platform/platform.h"

namespace zelmora {

inline constexpr char kClosureFileName[] = "zelmora.closed";
// The file is written under its name with this added, then renamed: a name
// DFS Replication's default file filter (~*, *.bak, *.tmp) leaves out.
inline constexpr char kClosureWorkingSuffix[] = ".tmp";
inline constexpr size_t kMaxClosureBytes = 16 * 1024;
// What `close` accepts; the file stays well under kMaxClosureBytes.
inline constexpr size_t kMaxClosureMessageBytes = 4000;

// A wall-clock minute: "YYYY-MM-DD HH:MM".
struct ClosureUntil {
  int year = 0;
  int month = 0;
  int day = 0;
  int hour = 0;
  int minute = 0;
};

struct Closure {
  std::string message;  // line breaks as CR LF
  bool has_until = false;
  ClosureUntil until;
};

bool ParseClosureUntil(const std::string& text, ClosureUntil* until);
std::string ClosureUntilText(const ClosureUntil& until);
// True when `now` is at or past `until`: the closure holds nothing back.
bool ClosureExpired(const Closure& closure, const LocalTime& now);

// Why a message cannot be a closure's, or "" when it can: empty, too long,
// not UTF-8, or holding control characters other than line breaks and tabs.
std::string ClosureMessageProblem(const std::string& message);

std::string FormatClosure(const Closure& closure);
// False for anything that is not a whole, well-formed closure whose message
// `close` would accept.
bool ParseClosure(const std::string& bytes, Closure* closure);

struct ClosureRead {
  enum class State {
    kNone,        // no closure file: the application is open
    kReadable,    // `closure` holds it
    kUnreadable,  // a file is there but is damaged, empty or too large
  };
  State state = State::kNone;
  Closure closure;
  uint32_t error = 0;  // why it could not be read, when the system said
};

// Reads the closure at `path`; never fails. Only a file that is not there
// (or a folder the system cannot reach at all) counts as no closure: a file
// that is there but cannot be read keeps the application closed.
ClosureRead ReadClosureFile(Platform& platform, const std::string& path);

// Replaces the closure at `path` whole, on the disk before it takes the
// name. Returns 0 or the error.
uint32_t WriteClosureFile(Platform& platform, const std::string& path,
                          const Closure& closure);

}  // namespace zelmora
