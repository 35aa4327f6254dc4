// The count of the starts that could not reach the share, kept in the
// launcher's folder (startrecord/offline_starts.h) by starts that may run
// at once. Each change to the file is made under a lock of the session,
// and one start at a time carries the count into its record: what another
// start counts meanwhile stays for the next record.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/platform.h"
#include "startrecord/offline_starts.h"

namespace zelmora {

// Counts a start that could not reach the share, begun at `time`, in the
// count file at `path`. Waits for a start that is changing the file until
// the clock reads `until_ms`.
void CountOfflineStart(Platform& platform, const std::string& path,
                       const LocalTime& time, uint64_t until_ms);

// The count a start that reached the share carries into its record.
class OfflineCarry {
 public:
  // Reads the count at `path`; none when another start is carrying it.
  OfflineCarry(Platform& platform, const std::string& path, uint64_t until_ms);
  OfflineCarry(const OfflineCarry&) = delete;
  OfflineCarry& operator=(const OfflineCarry&) = delete;
  ~OfflineCarry();

  const OfflineStarts& starts() const { return starts_; }
  // The record that carries them is written: they leave the count, and
  // the starts counted since stay in it.
  void Carried();

 private:
  Platform& platform_;
  std::string path_;
  uint64_t until_ms_;
  std::unique_ptr<Lock> carrying_;
  OfflineStarts starts_;
};

}  // namespace zelmora
