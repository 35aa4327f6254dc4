#include "launcher/offline_count.h"

#include "common/whole_file.h"
#include "launcher/session_locks.h"
#include "startrecord/record_file_name.h"

namespace zelmora {
namespace {

// Held while the file is read and replaced.
std::unique_ptr<Lock> LockCount(Platform& platform, const std::string& path,
                                uint64_t until_ms) {
  uint32_t error = 0;
  // Should the wait end first, the change is made all the same: a count
  // that might be lost is better than one that surely is.
  return WaitForSessionLock(platform,
                            SessionLockName("Zelmora offline starts", path),
                            until_ms, &error);
}

OfflineStarts ReadCount(Platform& platform, const std::string& path) {
  std::string bytes;
  if (ReadWholeFile(platform, path, kMaxOfflineStartsBytes, &bytes) != 0) {
    return {};
  }
  return ParseOfflineStarts(bytes);
}

void WriteCount(Platform& platform, const std::string& path,
                const OfflineStarts& starts) {
  ReplaceWholeFile(platform, path, FormatOfflineStarts(starts),
                   kRecordWorkingSuffix, false);
}

}  // namespace

void CountOfflineStart(Platform& platform, const std::string& path,
                       const LocalTime& time, uint64_t until_ms) {
  const std::unique_ptr<Lock> counting = LockCount(platform, path, until_ms);
  OfflineStarts starts = ReadCount(platform, path);
  ++starts.count;
  starts.last = time;
  WriteCount(platform, path, starts);
}

OfflineCarry::OfflineCarry(Platform& platform, const std::string& path,
                           uint64_t until_ms)
    : platform_(platform), path_(path), until_ms_(until_ms) {
  // Two starts that both carried the count would both take it off.
  uint32_t error = 0;
  carrying_ = platform.processes().TryLock(
      SessionLockName("Zelmora offline carry", path), &error);
  if (!carrying_ && error == kErrorLockViolation) return;
  const std::unique_ptr<Lock> counting = LockCount(platform, path, until_ms);
  starts_ = ReadCount(platform, path);
}

OfflineCarry::~OfflineCarry() = default;

void OfflineCarry::Carried() {
  if (starts_.count == 0) return;
  const std::unique_ptr<Lock> counting = LockCount(platform_, path_, until_ms_);
  OfflineStarts now = ReadCount(platform_, path_);
  // Only starts are added while this one carries: whatever is beyond the
  // count it carried came since, the latest of them last.
  if (now.count <= starts_.count) {
    platform_.files().DeleteFile(path_);
    return;
  }
  now.count -= starts_.count;
  WriteCount(platform_, path_, now);
}

}  // namespace zelmora
