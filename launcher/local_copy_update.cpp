#include "launcher/local_copy_update.h"

#include <cstdio>
#include <optional>

#include "common/failure.h"
#include "common/failure_numbers.h"
#include "common/file_presence.h"
#include "common/text.h"
#include "digest/content_digest.h"
#include "digest/digest_file.h"
#include "digest/file_digest.h"
#include "launcher/update_digest.h"
#include "launcher/version_record.h"
#include "shellfiles/shell_operations.h"

namespace zelmora {
namespace {

// The check reads a local file; a minute is far beyond any copy's.
constexpr uint32_t kCheckBoundMs = 60000;

// Removes `path` if it is there; raises Failure when it stays.
void RemoveFile(Platform& platform, const std::string& path, const char* what) {
  if (!Exists(platform, path)) return;
  platform.files().SetAttributes(path, kAttrNormal);
  if (const uint32_t error = platform.files().DeleteFile(path)) {
    throw Failure(error,
                  WithError(std::string("cannot remove ") + what, error));
  }
}

// Opens the network copy for reading while keeping writers out, so that
// nothing can change it while it is copied. The open itself fails while
// another program holds it open for writing: a copy still in progress.
// Readers are let in, so the starts of other workstations are never held
// back; deleting or renaming it waits until the hold ends.
std::unique_ptr<File> KeepStill(Platform& platform, const std::string& path) {
  uint32_t error = 0;
  std::unique_ptr<File> held =
      platform.files().OpenFile(path, FileAccess::kRead, FileShare::kRead,
                                FileCreation::kOpenExisting, &error);
  if (held) return held;
  if (error == kErrorSharingViolation || error == kErrorLockViolation) {
    throw Failure(error, WithError("the network copy is open for writing in "
                                   "another program; a later start will "
                                   "fetch it once it is complete",
                                   error));
  }
  throw Failure(error, WithError("cannot open the network copy", error));
}

void Fetch(Platform& platform, const UpdatePaths& paths,
           const std::string& fetched) {
  bool aborted = false;
  const int result = ShellCopy(platform, paths.network, fetched, &aborted);
  if (result != 0 || aborted) {
    throw Failure(aborted ? static_cast<long>(kErrorCancelled) : kCopyFailed,
                  aborted
                      ? "the copy of the new version was cancelled"
                      : "the copy of the new version failed (shell result " +
                            std::to_string(result) + ")");
  }
}

// The network copy must still be the file whose version was read.
void CheckUnchanged(Platform& platform, const std::string& network,
                    const FileStamp& seen) {
  FileStamp now;
  if (const uint32_t error = platform.files().GetFileStamp(network, &now)) {
    throw Failure(error, WithError("cannot read the length and time of the "
                                   "network copy",
                                   error));
  }
  if (now != seen) {
    throw Failure(kNetworkCopyChanged,
                  "the network copy changed while it was fetched; a later "
                  "start will fetch it once it is complete");
  }
}

// The digest the master was published with; nullopt for a master put on
// the share in a folder without a digest file, installed unchecked as
// before. A digest file that cannot be read, reads as damaged or names no
// entry for the master keeps this start from installing: a share that lies
// must not turn the check off, and a master without its entry was not
// published (yet).
std::optional<Digest> PublishedDigestOf(Platform& platform,
                                        const std::string& network,
                                        const NetworkCopySeen& seen) {
  return DigestToCheck(
      LookUpPublishedDigest(platform, network, seen.stamp, seen.version));
}

void CheckFetched(Platform& platform, engine::DbEngine& engine,
                  const std::string& fetched, const NetworkCopySeen& seen) {
  uint64_t length = 0;
  if (platform.files().FileLength(fetched, &length) != 0 ||
      length != seen.stamp.length) {
    throw Failure(kCopyIncomplete,
                  "the copy of the new version is missing or incomplete");
  }
  if (ReadVersionOf(engine, fetched).number != seen.version) {
    throw Failure(kCopyWrongVersion,
                  "the copy of the new version does not hold the expected "
                  "version");
  }
}

// Until its data is on the disk, a file renamed into place may come back
// from a power cut as a file of zeros. Flushing needs write access.
void WriteToDisk(Platform& platform, const std::string& path) {
  uint32_t error = 0;
  std::unique_ptr<File> file =
      platform.files().OpenFile(path, FileAccess::kReadWrite, FileShare::kRead,
                                FileCreation::kOpenExisting, &error);
  if (file) error = file->Flush();
  if (error) {
    throw Failure(error,
                  WithError("cannot write the new version to the disk", error));
  }
}

}  // namespace

std::unique_ptr<Lock> LockLocalCopy(Platform& platform,
                                    const std::string& local_path,
                                    uint32_t* error) {
  // Lock names cannot hold backslashes, and paths ignore the case of their
  // letters: the name carries a hash of the path in capitals (FNV-1a).
  uint64_t hash = 14695981039346656037u;
  for (const unsigned char c : AsciiUpper(local_path)) {
    hash = (hash ^ c) * 1099511628211u;
  }
  char name[48];
  std::snprintf(name, sizeof name, "Zelmora local copy %016llx",
                static_cast<unsigned long long>(hash));
  return platform.processes().TryLock(name, error);
}

void CheckPublished(Platform& platform, const std::string& network,
                    const NetworkCopySeen& seen) {
  // The update itself tells a stamp that could not be read.
  if (seen.stamp_error == 0) PublishedDigestOf(platform, network, seen);
}

bool RemoveLeftover(Platform& platform, const UpdatePaths& paths) {
  try {
    RemoveFile(platform, paths.local + "_",
               "the leftover of an earlier update");
    return true;
  } catch (const Failure&) {
    return false;
  }
}

void UpdateLocalCopy(Platform& platform, engine::DbEngine& engine,
                     const UpdatePaths& paths, const NetworkCopySeen& seen) {
  const std::string fetched = paths.local + "_";
  // A leftover of an interrupted update would make the shell ask a question
  // nobody at the desk can answer.
  RemoveFile(platform, fetched, "the leftover of an earlier update");
  try {
    if (seen.stamp_error) {
      throw Failure(seen.stamp_error,
                    WithError("cannot read the length and time of the "
                              "network copy",
                              seen.stamp_error));
    }
    std::optional<Digest> published;
    {
      const std::unique_ptr<File> still = KeepStill(platform, paths.network);
      // Read while the master is held: it cannot be replaced meanwhile.
      published = PublishedDigestOf(platform, paths.network, seen);
      Fetch(platform, paths, fetched);
      CheckUnchanged(platform, paths.network, seen.stamp);
    }
    // The copy's digest is worked out on other cores while this one checks
    // its version and writes it to the disk.
    std::optional<ParallelDigest> check;
    if (published) {
      check.emplace(
          platform,
          [&platform, fetched](uint32_t* error) {
            return platform.files().OpenFile(
                fetched, FileAccess::kRead, FileShare::kReadWrite,
                FileCreation::kOpenExisting, error);
          },
          seen.stamp.length);
    }
    CheckFetched(platform, engine, fetched, seen);
    // The shell's copy carries the master's attributes. A hidden copy would
    // not be found by the start, and Windows refuses to replace a read-only
    // one, which would block every later update.
    platform.files().SetAttributes(fetched, kAttrNormal);
    WriteToDisk(platform, fetched);
    Digest copied;
    const uint32_t error = check ? check->Result(kCheckBoundMs, &copied) : 0;
    if (error == kDigestNotFinished) {
      throw Failure(kCopyDiffers,
                    "the check of the copy against the published master did "
                    "not finish");
    }
    if (error) {
      throw Failure(error, WithError("cannot read the copy of the new version "
                                     "to check it",
                                     error));
    }
    if (check && copied != *published) {
      throw Failure(kCopyDiffers,
                    "the copy differed from the published master (a wrong "
                    "byte on its way from the network folder); the old copy "
                    "is kept, and a later start fetches the master again");
    }
    if (Exists(platform, paths.local)) {
      platform.files().SetAttributes(paths.local, kAttrNormal);
    }
    if (const uint32_t error =
            platform.files().MoveFile(fetched, paths.local, true)) {
      throw Failure(error,
                    WithError("cannot put the new version in place", error));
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
