// Programs: this one (its path, its arguments, its end), the ones it
// starts, and the locks the programs of one session take by name.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/lock.h"

namespace zelmora {

enum class WindowMode { kNormalFocus, kMinimizedFocus };

// Where a started program's console output goes: to the console and standard
// handles this program has, or nowhere (it gets neither).
enum class ProcessOutput { kShared, kDiscarded };

// A started program. Dropping it does not end the program.
class Process {
 public:
  virtual ~Process() = default;
  // True when the program has ended within `milliseconds`.
  virtual bool WaitEnded(uint32_t milliseconds) = 0;
  // Ends the program at once.
  virtual void Terminate() = 0;
};

class Processes {
 public:
  virtual ~Processes() = default;

  virtual std::unique_ptr<Process> StartProcess(const std::string& command_line,
                                                WindowMode mode,
                                                ProcessOutput output,
                                                uint32_t* error) = 0;
  [[noreturn]] virtual void ExitProcess(int code) = 0;
  // Takes the lock `name` without waiting. Null when another process holds
  // it (`*error` = kErrorLockViolation) or the system refuses (its error).
  virtual std::unique_ptr<Lock> TryLock(const std::string& name,
                                        uint32_t* error) = 0;
  virtual std::string ModulePath() = 0;        // full path of this program
  virtual std::string CommandArguments() = 0;  // text after the program name
  // The bytes this program has read and written so far, all its threads
  // together, as the system counts them; 0 where it counts none. A copy
  // the shell makes inside this program moves it as data arrives, whatever
  // the copy does with the new file's length.
  virtual uint64_t TransferredBytes() = 0;
};

}  // namespace zelmora
