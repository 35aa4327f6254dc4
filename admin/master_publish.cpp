#include "admin/master_publish.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <optional>
#include <vector>

#include "admin/folder_files.h"
#include "admin/folder_lock.h"
#include "admin/in_use_wait.h"
#include "admin/published_digests.h"
#include "common/failure.h"
#include "common/text.h"
#include "common/variant_text.h"
#include "digest/content_digest.h"
#include "digest/digest_file.h"
#include "digest/file_digest.h"
#include "digest/pipelined_digest.h"

namespace zelmora::admin {
namespace {

constexpr size_t kChunk = 1 << 20;
// Reading a master back from a slow share may take minutes; a share that
// stops answering altogether is given up on.
constexpr uint32_t kReadBackBoundMs = 30 * 60 * 1000;

struct Names {
  explicit Names(const std::string& folder)
      : master(PathInFolder(folder, kDatabaseName)),
        previous(PathInFolder(folder, kPreviousName)),
        incoming(PathInFolder(folder, kIncomingName)),
        previous_incoming(PathInFolder(folder, kPreviousIncomingName)),
        digest_file(DigestFilePath(master)) {}
  std::string master, previous, incoming, previous_incoming, digest_file;
};

std::string Number(double value) { return DefaultNumberText(value); }

// The version `path` records, which must be a finite number: a start
// compares it with its own copy's, and the digest file keeps it. Raises
// Failure naming `what`.
double VersionOf(Platform& platform, const std::string& path,
                 const std::string& what) {
  double version = 0;
  try {
    version = ReadVersionWaiting(platform, path, 0).number;
  } catch (const Failure& failure) {
    throw Failure(failure.number(),
                  what +
                      " is not a readable database with a version table "
                      "\"msysver\": error " +
                      std::to_string(failure.number()) + ": " +
                      failure.description());
  }
  if (!std::isfinite(version)) {
    throw Failure(kRefused,
                  what +
                      " records a version that is not a finite number "
                      "(infinite or not a number): no start could tell "
                      "whether it is newer; refused");
  }
  return version;
}

void ReadCurrentMaster(Platform& platform, const Names& names,
                       const PublishSettings& settings, MasterChange* change) {
  RequireFileOrNothing(platform, names.master, "zelmora.mde in NETFOLDER");
  change->had_master = Exists(platform, names.master);
  if (!change->had_master) return;
  try {
    const double version =
        ReadVersionWaiting(platform, names.master, settings.wait_ms).number;
    // A version no start can compare is no better than none.
    if (!std::isfinite(version)) return;
    change->old_version = version;
    change->old_readable = true;
  } catch (const Failure& failure) {
    if (failure.number() == engine::kFileInUse) {
      ThrowHeld(engine::kFileInUse, settings.wait_ms);
    }
    // A damaged master counts as version 0: a new one is the cure.
  }
}

// Copies `from` to `to`, made anew and shared with nobody while written,
// flushes it and checks its length. `from_share` is what others may do
// with the source meanwhile. Returns the digest of the bytes read. Raises
// Failure; a partial `to` is the caller's to remove.
Digest CopyWhole(Platform& platform, const std::string& from,
                 const std::string& to, FileShare from_share, const char* what,
                 const PublishSettings& settings) {
  uint32_t error = 0;
  std::unique_ptr<File> source = platform.files().OpenFile(
      from, FileAccess::kRead, from_share, FileCreation::kOpenExisting, &error);
  if (!source) {
    throw Failure(
        error, WithError(std::string("cannot open ") + what +
                             (InUse(error) ? ": another program holds it" : ""),
                         error));
  }
  uint64_t total = 0;
  if ((error = source->Size(&total)) != 0) {
    throw Failure(error, WithError(std::string("cannot size ") + what, error));
  }
  std::unique_ptr<File> target =
      platform.files().OpenFile(to, FileAccess::kReadWrite, FileShare::kNone,
                                FileCreation::kCreateNew, &error);
  if (!target) {
    throw Failure(
        error, WithError("cannot create a working file in the folder", error));
  }
  if (settings.progress) settings.progress(0, total);
  PipelinedDigest hashing(platform, total);
  for (uint64_t done = 0; done < total;) {
    std::vector<char>* buffer = hashing.Buffer(done);
    if (!buffer) {
      throw Failure(kRefused, "the digest of the copy did not finish");
    }
    const uint64_t piece_end =
        std::min(total, done - done % kDigestPiece + kDigestPiece);
    const uint64_t piece_start = done;
    while (done < piece_end) {
      size_t got = 0;
      const size_t want =
          static_cast<size_t>(std::min<uint64_t>(kChunk, piece_end - done));
      char* at = buffer->data() + (done - piece_start);
      if ((error = source->ReadAt(done, at, want, &got)) != 0) {
        throw Failure(error,
                      WithError(std::string("cannot read ") + what, error));
      }
      if (got == 0) {
        throw Failure(kRefused, std::string(what) +
                                    " became shorter while it was copied");
      }
      if ((error = target->WriteAt(done, at, got)) != 0) {
        throw Failure(error, WithError("cannot write the copy", error));
      }
      done += got;
      if (settings.progress) settings.progress(done, total);
    }
    hashing.Digest(piece_start, static_cast<size_t>(piece_end - piece_start));
  }
  uint64_t now = 0, written = 0;
  if (source->Size(&now) != 0 || now != total) {
    throw Failure(kRefused, std::string(what) + " changed while it was copied");
  }
  if ((error = target->Flush()) != 0) {
    throw Failure(error, WithError("cannot flush the copy to the disk", error));
  }
  if ((error = target->Size(&written)) != 0 || written != total) {
    throw Failure(kRefused, "the copy is not as long as " + std::string(what));
  }
  Digest digest;
  if (hashing.Result(&digest) != 0) {
    throw Failure(kRefused, "the digest of the copy did not finish");
  }
  return digest;
}

// The digest of `path` as read back from where it is kept, past this
// machine's cache, with writers kept out.
Digest DigestReadBack(Platform& platform, const std::string& path,
                      uint64_t length) {
  // Two handles read pieces at once: a disk or a server answers two
  // readers faster than one, and the digest takes two cores.
  ParallelDigest back(
      platform,
      [&platform, path](uint32_t* error) {
        return platform.files().OpenUncached(path, FileShare::kRead, error);
      },
      length);
  Digest read;
  if (const uint32_t error = back.Result(kReadBackBoundMs, &read)) {
    throw Failure(
        error, WithError("the copy in the folder cannot be read back", error));
  }
  return read;
}

// Reads the copy written into the folder back from where it is kept and
// compares it with what was written: a share that damaged it on its way,
// or hands out wrong bytes, is caught here rather than on every
// workstation.
void ReadBack(Platform& platform, const std::string& path, uint64_t length,
              const Digest& written) {
  if (DigestReadBack(platform, path, length) != written) {
    throw Failure(kRefused,
                  "the copy in the folder reads back differently from what "
                  "was written (a wrong byte on its way to or from the "
                  "share); nothing was replaced");
  }
}

// A second name for `from`: a hard link, or a copy where there are none.
// Returns the digest of what was copied; nullopt for a link, which is the
// same file.
std::optional<Digest> SecondName(Platform& platform, const std::string& from,
                                 const std::string& to, const char* what,
                                 const PublishSettings& settings) {
  if (platform.files().CreateHardLink(from, to) == 0) return std::nullopt;
  // Starts may read the master meanwhile, as they always may.
  return CopyWhole(platform, from, to, FileShare::kReadWrite, what, settings);
}

// Undoes the steps taken so far, last first, unless the whole succeeded.
class Undo {
 public:
  ~Undo() {
    for (auto step = steps_.rbegin(); step != steps_.rend(); ++step) (*step)();
  }
  void Add(std::function<void()> step) { steps_.push_back(std::move(step)); }
  void Dismiss() { steps_.clear(); }

 private:
  std::vector<std::function<void()>> steps_;
};

// The copy at `names.incoming` is `length` bytes long and reads as
// `version`, as every start will read it.
void CheckIncoming(Platform& platform, const Names& names, uint64_t length,
                   double version) {
  uint64_t placed = 0;
  if (const uint32_t error =
          platform.files().FileLength(names.incoming, &placed)) {
    throw Failure(error,
                  WithError("the copy in the folder cannot be read", error));
  }
  if (placed != length) {
    throw Failure(kRefused, "the copy in the folder is " +
                                std::to_string(placed) + " bytes long, not " +
                                std::to_string(length));
  }
  const double placed_version =
      VersionOf(platform, names.incoming, "the copy in the folder");
  if (placed_version != version) {
    throw Failure(kRefused, "the copy in the folder reads as version " +
                                Number(placed_version) + ", not " +
                                Number(version));
  }
}

// Gives the master its second name, zelmora.mde.previous.tmp, and returns
// the digest entry that name keeps: `kept`, the master's, for a link (the
// same file); for a copy, which is another file with its own time, the
// master's digest only if it has the master's content.
std::optional<DigestEntry> KeepOldMaster(Platform& platform, const Names& names,
                                         const std::optional<DigestEntry>& kept,
                                         const PublishSettings& settings) {
  const std::optional<Digest> copied =
      SecondName(platform, names.master, names.previous_incoming,
                 "the current master", settings);
  if (!copied || !kept) return kept;
  if (kept->digest != *copied) return std::nullopt;
  return DigestEntry{StampOf(platform, names.previous_incoming), kept->version,
                     *copied};
}

// The replacing rename, retried while starts hold the master.
void ReplaceMaster(Platform& platform, const Names& names,
                   const PublishSettings& settings) {
  const uint32_t error = RetryWhileInUse(platform, settings.wait_ms, [&] {
    return platform.files().MoveFile(names.incoming, names.master, true);
  });
  if (error == 0) return;
  if (InUse(error)) ThrowHeld(error, settings.wait_ms);
  throw Failure(error, WithError("zelmora.mde cannot be replaced", error));
}

// `fill` puts the new master at `names.incoming`, `length` bytes long, of
// version `change->new_version`, and gives its digest (nullopt: it has
// none); the rest is the same for a publish and a rollback.
//
// The digest file names the master at every moment a start may read it:
// before the replacing rename it holds the current master, the previous
// one and the incoming one; afterwards the new master and the one that
// became zelmora.mde.previous, each with its own digest.
void Install(Platform& platform, const Names& names, uint64_t length,
             const std::function<std::optional<Digest>()>& fill,
             const PublishSettings& settings, MasterChange* change) {
  // The folder's lock is held: a working file there is a leftover of a
  // run that was ended midway.
  RemoveLeftover(platform, names.incoming);
  RemoveLeftover(platform, names.previous_incoming);
  RemoveLeftover(platform, names.digest_file + kDigestWorkingSuffix);
  RequireFileOrNothing(platform, names.digest_file, "zelmora.mde.digest");
  const DigestsBefore before =
      ReadDigests(platform, names.master, names.previous, change->had_master,
                  change->old_readable, change->old_version);
  uint32_t attributes = 0;
  if (change->had_master) {
    if (const uint32_t error =
            platform.files().GetAttributes(names.master, &attributes)) {
      throw Failure(error, WithError("cannot look at zelmora.mde", error));
    }
  }

  // Until the replacing rename, every step is undone on a failure, so the
  // folder is left as it was.
  Undo undo;
  // Last of all: the second name may have changed the master's attributes.
  if (change->had_master) {
    undo.Add([&] { platform.files().SetAttributes(names.master, attributes); });
  }
  undo.Add([&] { RemoveIfThere(platform, names.incoming); });
  const std::optional<Digest> digest = fill();
  CheckIncoming(platform, names, length, change->new_version);

  std::optional<DigestEntry> kept = before.master;
  if (change->had_master) {
    undo.Add([&] { RemoveIfThere(platform, names.previous_incoming); });
    kept = KeepOldMaster(platform, names, before.master, settings);
  }

  std::optional<DigestEntry> incoming;
  if (digest) {
    incoming = DigestEntry{StampOf(platform, names.incoming),
                           change->new_version, *digest};
  }
  const bool digests_change = incoming || before.had_file;
  if (digests_change) {
    undo.Add([&] { PutDigestsBack(platform, names.digest_file, before); });
    WriteDigestFile(platform, names.digest_file,
                    Present({before.previous, before.master, kept, incoming}),
                    settings.wait_ms);
  }

  // Windows will not replace a read-only file.
  if (change->had_master && (attributes & kAttrReadOnly)) {
    platform.files().SetAttributes(names.master, attributes & ~kAttrReadOnly);
  }
  ReplaceMaster(platform, names, settings);
  undo.Dismiss();

  // The new master is in place; what follows tidies up after it.
  const uint32_t error =
      !change->had_master
          ? 0
          : RetryWhileInUse(platform, settings.wait_ms, [&] {
              return platform.files().MoveFile(names.previous_incoming,
                                               names.previous, true);
            });
  if (digests_change) {
    // The entries of the files that are gone go with them. Should this
    // fail, the file written before the rename still names both masters.
    try {
      WriteDigestFile(
          platform, names.digest_file,
          Present({incoming, change->had_master ? kept : before.previous}),
          settings.wait_ms);
    } catch (const Failure&) {
    }
  }
  if (!change->had_master) return;
  if (error != 0) {
    // The old master is worth more than a tidy folder.
    throw Failure(error,
                  WithError("the new master is in place, but the old one "
                            "cannot take the name zelmora.mde.previous; it is "
                            "kept as zelmora.mde.previous.tmp",
                            error));
  }
  change->previous_kept = true;
}

// The digest zelmora.mde.previous was published with, if any.
std::optional<Digest> PreviousDigest(Platform& platform, const Names& names) {
  const FileStamp stamp = StampOf(platform, names.previous);
  const PublishedDigest published = LookUpPublishedDigest(
      platform, names.master, stamp,
      ReadVersionWaiting(platform, names.previous, 0).number);
  if (published.state == PublishedDigest::State::kFound) {
    return published.digest;
  }
  return std::nullopt;
}

std::string BaseName(const std::string& path) {
  const size_t slash = path.find_last_of("\\/");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

void CheckFolder(Platform& platform, const std::string& folder) {
  uint32_t attributes = 0;
  const uint32_t error = platform.files().GetAttributes(folder, &attributes);
  if (error != 0 || !(attributes & kAttrDirectory)) {
    throw Failure(error ? error : kRefused,
                  error ? WithError("NETFOLDER is not a folder", error)
                        : std::string("NETFOLDER is not a folder"));
  }
}

}  // namespace

MasterChange PublishMaster(Platform& platform, const std::string& new_file,
                           const std::string& folder,
                           const PublishSettings& settings) {
  CheckFolder(platform, folder);
  // Before the lock, which removes earlier releases' working files.
  const std::string base = AsciiUpper(BaseName(new_file));
  std::vector<std::string> working = {kIncomingName, kPreviousIncomingName};
  working.insert(working.end(), std::begin(kEarlierWorkingNames),
                 std::end(kEarlierWorkingNames));
  for (const std::string& name : working) {
    if (base == AsciiUpper(name)) {
      throw Failure(kRefused, "NEW has the name of a working file of publish");
    }
  }
  const std::unique_ptr<Lock> lock =
      LockFolder(platform, folder, settings.wait_ms);
  const Names names(folder);
  RequireReadableFile(platform, new_file, "NEW");
  // The old master takes this name at the end: a folder or a special file
  // there would be found out only once the new master is in place.
  RequireFileOrNothing(platform, names.previous,
                       "zelmora.mde.previous in NETFOLDER");
  MasterChange change;
  change.new_version = VersionOf(platform, new_file, "NEW");
  FileStamp stamp;
  if (const uint32_t error = platform.files().GetFileStamp(new_file, &stamp)) {
    throw Failure(error, WithError("cannot read the length of NEW", error));
  }
  ReadCurrentMaster(platform, names, settings, &change);
  if (!settings.force && !(change.new_version > change.old_version)) {
    throw Failure(kRefused,
                  "NEW is version " + Number(change.new_version) +
                      ", not greater than the master's " +
                      Number(change.old_version) +
                      " (starts would not fetch it); --force publishes it "
                      "all the same");
  }
  Install(
      platform, names, stamp.length,
      [&]() -> std::optional<Digest> {
        // Nobody may write NEW while it is copied, and a change the
        // system cannot prevent (a file server's own writers) is caught.
        const Digest digest = CopyWhole(platform, new_file, names.incoming,
                                        FileShare::kRead, "NEW", settings);
        FileStamp after;
        if (platform.files().GetFileStamp(new_file, &after) != 0 ||
            after != stamp) {
          throw Failure(kRefused, "NEW changed while it was copied");
        }
        ReadBack(platform, names.incoming, stamp.length, digest);
        return digest;
      },
      settings, &change);
  return change;
}

MasterChange RollbackMaster(Platform& platform, const std::string& folder,
                            const PublishSettings& settings) {
  CheckFolder(platform, folder);
  const std::unique_ptr<Lock> lock =
      LockFolder(platform, folder, settings.wait_ms);
  const Names names(folder);
  // Renamed, a link would put itself in the master's place: no master.
  RequireFileOrNothing(platform, names.master, "zelmora.mde in NETFOLDER");
  RequireFileOrNothing(platform, names.previous,
                       "zelmora.mde.previous in NETFOLDER");
  if (!Exists(platform, names.previous)) {
    throw Failure(kErrorFileNotFound,
                  "there is no zelmora.mde.previous in NETFOLDER to go back "
                  "to");
  }
  MasterChange change;
  change.new_version =
      VersionOf(platform, names.previous, "zelmora.mde.previous");
  uint64_t length = 0;
  if (const uint32_t error =
          platform.files().FileLength(names.previous, &length)) {
    throw Failure(error, WithError("cannot read the length of "
                                   "zelmora.mde.previous",
                                   error));
  }
  ReadCurrentMaster(platform, names, settings, &change);
  Install(
      platform, names, length,
      [&]() -> std::optional<Digest> {
        const std::optional<Digest> published = PreviousDigest(platform, names);
        const std::optional<Digest> copied =
            SecondName(platform, names.previous, names.incoming,
                       "zelmora.mde.previous", settings);
        if (copied && published && *copied != *published) {
          throw Failure(kRefused,
                        "zelmora.mde.previous no longer matches the digest "
                        "it was published with (damaged on the share?)");
        }
        if (published) return published;
        // Where masters are published, a master without its entry is not
        // installed: one that never had an entry gets it now, from its
        // bytes as the folder holds them.
        change.digest_taken = true;
        if (copied) return copied;
        return std::optional<Digest>(
            DigestReadBack(platform, names.incoming, length));
      },
      settings, &change);
  return change;
}

MasterVerification VerifyMaster(Platform& platform, const std::string& folder) {
  CheckFolder(platform, folder);
  const Names names(folder);
  RequireFileOrNothing(platform, names.master, "zelmora.mde in NETFOLDER");
  RequireFileOrNothing(platform, names.digest_file, "zelmora.mde.digest");
  MasterVerification verification;
  uint32_t error = 0;
  // Held for reading with writers kept out: a publish waits meanwhile.
  std::unique_ptr<File> file =
      platform.files().OpenUncached(names.master, FileShare::kRead, &error);
  if (!file) {
    throw Failure(error, WithError("cannot open zelmora.mde", error));
  }
  const FileStamp stamp = StampOf(platform, names.master);
  verification.version = VersionOf(platform, names.master, kDatabaseName);
  const PublishedDigest published = LookUpPublishedDigest(
      platform, names.master, stamp, verification.version);
  verification.digest_state = published.state;
  if (published.state == PublishedDigest::State::kUnreadable) {
    throw Failure(published.error,
                  WithError("the digest file zelmora.mde.digest cannot be read",
                            published.error));
  }
  verification.published = published;
  if (published.state != PublishedDigest::State::kFound) return verification;
  Digest digest;
  if ((error = DigestOfFile(*file, stamp.length, &digest)) != 0) {
    throw Failure(error, WithError("cannot read zelmora.mde", error));
  }
  if (StampOf(platform, names.master) != stamp) {
    throw Failure(kRefused, "zelmora.mde changed while it was read");
  }
  verification.matches = digest == published.digest;
  return verification;
}

}  // namespace zelmora::admin
