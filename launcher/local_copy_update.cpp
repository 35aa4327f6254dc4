#include "launcher/local_copy_update.h"

#include "common/failure.h"
#include "launcher/version_record.h"
#include "shellfiles/shell_operations.h"

namespace zelmora {
namespace {

// Numbers for the update's own failures; platform errors keep theirs.
constexpr long kCopyIncomplete = 3000;
constexpr long kCopyWrongVersion = 3001;

bool Exists(Platform& platform, const std::string& path) {
  uint32_t attributes = 0;
  return platform.GetAttributes(path, &attributes) == 0;
}

// Removes `path` if it is there; raises Failure when it stays.
void RemoveFile(Platform& platform, const std::string& path, const char* what) {
  if (!Exists(platform, path)) return;
  platform.SetAttributes(path, kAttrNormal);
  if (const uint32_t error = platform.DeleteFile(path)) {
    throw Failure(error, std::string("cannot remove ") + what + " (error " +
                             std::to_string(error) + ")");
  }
}

void FetchAndCheck(Platform& platform, engine::DbEngine& engine,
                   const UpdatePaths& paths, const std::string& fetched,
                   double expected_version) {
  bool aborted = false;
  const int result = ShellCopy(platform, paths.network, fetched, &aborted);
  if (result != 0 || aborted) {
    throw Failure(result != 0 ? result : static_cast<long>(kErrorCancelled),
                  aborted
                      ? "the copy of the new version was cancelled"
                      : "the copy of the new version failed (shell result " +
                            std::to_string(result) + ")");
  }
  uint64_t network_length = 0, fetched_length = 0;
  if (platform.FileLength(paths.network, &network_length) != 0 ||
      platform.FileLength(fetched, &fetched_length) != 0 ||
      network_length != fetched_length) {
    throw Failure(kCopyIncomplete,
                  "the copy of the new version is missing or incomplete");
  }
  engine::Database copy = engine.DefaultWorkspace().OpenDatabase(fetched);
  VersionRecord version;
  ReadVersionRecord(copy, &version);
  copy.Close();
  if (version.number != expected_version) {
    throw Failure(kCopyWrongVersion,
                  "the copy of the new version does not hold the expected "
                  "version");
  }
}

}  // namespace

void UpdateLocalCopy(Platform& platform, engine::DbEngine& engine,
                     const UpdatePaths& paths, double expected_version) {
  const std::string fetched = paths.local + "_";
  // A leftover of an interrupted update would make the shell ask a question
  // nobody at the desk can answer.
  RemoveFile(platform, fetched, "the leftover of an earlier update");
  try {
    FetchAndCheck(platform, engine, paths, fetched, expected_version);
    // The shell's copy carries the master's attributes. A hidden copy would
    // not be found by the start, and Windows refuses to replace a read-only
    // one, which would block every later update.
    platform.SetAttributes(fetched, kAttrNormal);
    if (Exists(platform, paths.local)) {
      platform.SetAttributes(paths.local, kAttrNormal);
    }
    if (const uint32_t error = platform.MoveFile(fetched, paths.local, true)) {
      throw Failure(error, "cannot put the new version in place (error " +
                               std::to_string(error) + ")");
    }
  } catch (const Failure&) {
    try {
      RemoveFile(platform, fetched, "the partial copy");
    } catch (const Failure&) {
      // The first failure is the one worth reporting.
    }
    throw;
  }
}

}  // namespace zelmora
