// A lock held by this process: a session's named lock (Processes) or a
// file's (Files).
#pragma once

namespace zelmora {

// Released when dropped, and by the system when its process ends, however
// it ends.
class Lock {
 public:
  virtual ~Lock() = default;
};

}  // namespace zelmora
