#include "admin/master_publish.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "common/failure.h"
#include "common/text.h"
#include "common/variant_text.h"
#include "digest/content_digest.h"
#include "digest/digest_file.h"
#include "digest/file_digest.h"
#include "engine/db_engine.h"
#include "launcher/version_record.h"

namespace zelmora::admin {
namespace {

#ifdef _WIN32
constexpr char kSeparator = '\\';
#else
constexpr char kSeparator = '/';
#endif

constexpr size_t kChunk = 1 << 20;
constexpr uint32_t kRetryStepMs = 50;
// Reading a master back from a slow share may take minutes; a share that
// stops answering altogether is given up on.
constexpr uint32_t kReadBackBoundMs = 30 * 60 * 1000;
// The engine's "held exclusively by another program".
constexpr long kFileInUse = 3045;
// Numbers of the publish's own refusals; platform and engine failures keep
// theirs.
constexpr long kRefused = 1;

struct Names {
  explicit Names(const std::string& folder)
      : master(PathInFolder(folder, kMasterName)),
        previous(PathInFolder(folder, kPreviousName)),
        incoming(PathInFolder(folder, kIncomingName)),
        previous_incoming(PathInFolder(folder, kPreviousIncomingName)),
        digest_file(DigestFilePath(master)) {}
  std::string master, previous, incoming, previous_incoming, digest_file;
};

std::string Number(double value) { return DefaultNumberText(value); }

std::string WithError(const std::string& text, uint32_t error) {
  return text + " (error " + std::to_string(error) + ")";
}

// Whether `path` is there; raises Failure when that cannot be told, since
// a master taken for absent would be replaced unchecked.
bool Exists(Platform& platform, const std::string& path) {
  uint32_t attributes = 0;
  const uint32_t error = platform.GetAttributes(path, &attributes);
  if (error == 0) return true;
  if (error == kErrorFileNotFound || error == kErrorPathNotFound) return false;
  throw Failure(error, WithError("cannot look at " + path, error));
}

// What a start holding the file open, or Access holding it exclusively,
// makes the platform answer.
bool InUse(uint32_t error) {
  return error == kErrorSharingViolation || error == kErrorLockViolation ||
         error == kErrorAccessDenied;
}

// Repeats `attempt` while it fails because the file is in use, for at most
// `wait_ms` of pauses. Returns the last error, 0 on success.
uint32_t RetryWhileInUse(Platform& platform, uint32_t wait_ms,
                         const std::function<uint32_t()>& attempt) {
  for (uint32_t waited = 0;; waited += kRetryStepMs) {
    const uint32_t error = attempt();
    if (error == 0 || !InUse(error) || waited >= wait_ms) return error;
    platform.Sleep(kRetryStepMs);
  }
}

// The version a copy records, read as every start reads it; a copy held
// exclusively is waited for up to `wait_ms`. Raises the engine's Failure.
VersionRecord ReadVersion(Platform& platform, const std::string& path,
                          uint32_t wait_ms) {
  for (uint32_t waited = 0;; waited += kRetryStepMs) {
    try {
      engine::DbEngine dao(platform);
      return ReadVersionOf(dao, path);
    } catch (const Failure& failure) {
      if (failure.number() != kFileInUse || waited >= wait_ms) throw;
    }
    platform.Sleep(kRetryStepMs);
  }
}

// Windows answers "access denied" also when replacing is not permitted at
// all, which a wait cannot tell from a file in use.
[[noreturn]] void ThrowHeld(long number, uint32_t wait_ms) {
  throw Failure(number,
                "zelmora.mde stayed in use for " +
                    std::to_string(wait_ms / 1000) + " s (error " +
                    std::to_string(number) +
                    "): another program holds it open, as Access opened on "
                    "the network database does until it closes" +
                    (number == kErrorAccessDenied
                         ? std::string(", or replacing it is not permitted")
                         : std::string()) +
                    "; nothing was changed");
}

void ReadCurrentMaster(Platform& platform, const Names& names,
                       const PublishSettings& settings, MasterChange* change) {
  change->had_master = Exists(platform, names.master);
  if (!change->had_master) return;
  try {
    change->old_version =
        ReadVersion(platform, names.master, settings.wait_ms).number;
    change->old_readable = true;
  } catch (const Failure& failure) {
    if (failure.number() == kFileInUse) ThrowHeld(kFileInUse, settings.wait_ms);
    // A damaged master counts as version 0: a new one is the cure.
  }
}

// The digest of content copied piece by piece: each piece is digested by
// a worker while the copy goes on into the other buffer. The workers share
// the buffers and the results, so that none is let go while in use.
class PieceHashing {
 public:
  PieceHashing(Platform& platform, uint64_t total)
      : platform_(platform),
        total_(total),
        pieces_(
            std::make_shared<std::vector<zelmora::Digest>>(PieceCount(total))) {
    for (auto& buffer : buffers_) {
      buffer = std::make_shared<std::vector<char>>(
          static_cast<size_t>(std::min(total, kDigestPiece)));
    }
  }
  ~PieceHashing() {
    for (std::unique_ptr<Worker>& worker : workers_) {
      if (worker) worker->WaitDone(kHashBoundMs);
    }
  }

  // The buffer for the piece that starts at `offset`, once free.
  std::vector<char>& Buffer(uint64_t offset) {
    const size_t slot = Slot(offset);
    Finish(workers_[slot]);
    return *buffers_[slot];
  }

  void Digest(uint64_t offset, size_t size) {
    const size_t slot = Slot(offset);
    auto work = [buffer = buffers_[slot], pieces = pieces_, size,
                 piece = static_cast<size_t>(offset / kDigestPiece)] {
      (*pieces)[piece] = Murmur3Of(buffer->data(), size);
    };
    uint32_t error = 0;
    workers_[slot] = platform_.StartWorker(work, &error);
    if (!workers_[slot]) work();
  }

  zelmora::Digest Result() {
    for (std::unique_ptr<Worker>& worker : workers_) Finish(worker);
    return CombinePieceDigests(total_, *pieces_);
  }

 private:
  // Digesting 8 MB in memory takes milliseconds.
  static constexpr uint32_t kHashBoundMs = 60000;

  static size_t Slot(uint64_t offset) {
    return static_cast<size_t>(offset / kDigestPiece % 2);
  }
  static void Finish(std::unique_ptr<Worker>& worker) {
    if (worker && !worker->WaitDone(kHashBoundMs)) {
      throw Failure(kRefused, "the digest of the copy did not finish");
    }
    worker.reset();
  }

  Platform& platform_;
  uint64_t total_;
  std::shared_ptr<std::vector<char>> buffers_[2];
  std::unique_ptr<Worker> workers_[2];
  std::shared_ptr<std::vector<zelmora::Digest>> pieces_;
};

// Copies `from` to `to`, made anew and shared with nobody while written,
// flushes it and checks its length. `from_share` is what others may do
// with the source meanwhile. Returns the digest of the bytes read. Raises
// Failure; a partial `to` is the caller's to remove.
Digest CopyWhole(Platform& platform, const std::string& from,
                 const std::string& to, FileShare from_share, const char* what,
                 const PublishSettings& settings) {
  uint32_t error = 0;
  std::unique_ptr<File> source = platform.OpenFile(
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
      platform.OpenFile(to, FileAccess::kReadWrite, FileShare::kNone,
                        FileCreation::kCreateAlways, &error);
  if (!target) {
    throw Failure(
        error, WithError("cannot create a working file in the folder", error));
  }
  if (settings.progress) settings.progress(0, total);
  // Each piece is digested on a thread of its own while the next one is
  // copied, in the other of two buffers.
  PieceHashing hashing(platform, total);
  for (uint64_t done = 0; done < total;) {
    std::vector<char>& buffer = hashing.Buffer(done);
    const uint64_t piece_end =
        std::min(total, done - done % kDigestPiece + kDigestPiece);
    const uint64_t piece_start = done;
    while (done < piece_end) {
      size_t got = 0;
      const size_t want =
          static_cast<size_t>(std::min<uint64_t>(kChunk, piece_end - done));
      char* at = buffer.data() + (done - piece_start);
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
  return hashing.Result();
}

// Reads the copy written into the folder back from where it is kept (past
// this machine's cache) and compares it with what was written: a share
// that damaged it on its way, or hands out wrong bytes, is caught here
// rather than on every workstation.
void ReadBack(Platform& platform, const std::string& path, uint64_t length,
              const Digest& written) {
  // Two handles read pieces at once: a disk or a server answers two
  // readers faster than one, and the digest takes two cores.
  ParallelDigest back(
      platform,
      [&platform, path](uint32_t* error) {
        return platform.OpenUncached(path, FileShare::kRead, error);
      },
      length);
  Digest read;
  if (const uint32_t error = back.Result(kReadBackBoundMs, &read)) {
    throw Failure(
        error, WithError("the copy in the folder cannot be read back", error));
  }
  if (read != written) {
    throw Failure(kRefused,
                  "the copy in the folder reads back differently from what "
                  "was written (a wrong byte on its way to or from the "
                  "share); nothing was replaced");
  }
}

// A working file goes, read-only or not. It may be a second name of the
// master, whose attributes then change with it: the caller puts them back.
void RemoveIfThere(Platform& platform, const std::string& path) {
  uint32_t attributes = 0;
  if (platform.GetAttributes(path, &attributes) != 0 ||
      platform.DeleteFile(path) == 0) {
    return;
  }
  platform.SetAttributes(path, kAttrNormal);
  platform.DeleteFile(path);
}

void RemoveLeftover(Platform& platform, const std::string& path) {
  if (!Exists(platform, path)) return;
  platform.SetAttributes(path, kAttrNormal);
  if (const uint32_t error = platform.DeleteFile(path)) {
    throw Failure(error,
                  WithError("a working file of an earlier publish cannot be "
                            "removed (is another publish running?)",
                            error));
  }
}

// A second name for `from`: a hard link, or a copy where there are none.
// Returns the digest of what was copied; nullopt for a link, which is the
// same file.
std::optional<Digest> SecondName(Platform& platform, const std::string& from,
                                 const std::string& to, const char* what,
                                 const PublishSettings& settings) {
  if (platform.CreateHardLink(from, to) == 0) return std::nullopt;
  // Starts may read the master meanwhile, as they always may.
  return CopyWhole(platform, from, to, FileShare::kReadWrite, what, settings);
}

FileStamp StampOf(Platform& platform, const std::string& path) {
  FileStamp stamp;
  if (const uint32_t error = platform.GetFileStamp(path, &stamp)) {
    throw Failure(
        error, WithError("cannot read the length and time of " + path, error));
  }
  return stamp;
}

// The digest file's entries as they stand, and how to put them back.
struct DigestsBefore {
  bool had_file = false;
  std::vector<DigestEntry> entries;  // whole and readable, else none
  // The entries of the files that are there: the master and the previous.
  std::optional<DigestEntry> master, previous;
};

DigestsBefore ReadDigests(Platform& platform, const Names& names,
                          const MasterChange& change) {
  using State = PublishedDigest::State;
  DigestsBefore before;
  FileStamp master;
  if (change.had_master) master = StampOf(platform, names.master);
  const PublishedDigest published =
      LookUpPublishedDigest(platform, names.master, master, change.old_version);
  if (published.state == State::kUnreadable) {
    throw Failure(published.error,
                  WithError("the digest file zelmora.mde.digest cannot be read",
                            published.error));
  }
  // A damaged one is written anew.
  before.had_file = published.state != State::kNoFile;
  before.entries = published.entries;
  if (change.had_master && change.old_readable) {
    if (const DigestEntry* entry =
            FindDigestEntry(before.entries, master, change.old_version)) {
      before.master = *entry;
    }
  }
  FileStamp previous;
  if (platform.GetFileStamp(names.previous, &previous) == 0) {
    for (const DigestEntry& entry : before.entries) {
      if (entry.stamp == previous) before.previous = entry;
    }
  }
  return before;
}

// After a refusal: the digest file as it was (its entries, or none).
void PutDigestsBack(Platform& platform, const Names& names,
                    const DigestsBefore& before) {
  try {
    if (before.had_file) {
      WriteDigestFile(platform, names.digest_file, before.entries, 0);
    } else {
      RemoveIfThere(platform, names.digest_file);
    }
  } catch (const Failure&) {
    // The entries written name no file that is there: harmless.
  }
}

std::vector<DigestEntry> Present(
    std::initializer_list<std::optional<DigestEntry>> entries) {
  std::vector<DigestEntry> present;
  for (const std::optional<DigestEntry>& entry : entries) {
    if (entry) present.push_back(*entry);
  }
  return present;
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
  RemoveLeftover(platform, names.incoming);
  RemoveLeftover(platform, names.previous_incoming);
  RemoveLeftover(platform, names.digest_file + ".new");
  const DigestsBefore before = ReadDigests(platform, names, *change);
  bool digests_changed = false;
  uint32_t attributes = 0;
  if (change->had_master) {
    if (const uint32_t error =
            platform.GetAttributes(names.master, &attributes)) {
      throw Failure(error, WithError("cannot look at zelmora.mde", error));
    }
  }
  const bool read_only = change->had_master && (attributes & kAttrReadOnly);
  std::optional<DigestEntry> incoming, kept = before.master;
  try {
    const std::optional<Digest> digest = fill();
    uint64_t placed = 0;
    if (const uint32_t error = platform.FileLength(names.incoming, &placed)) {
      throw Failure(error,
                    WithError("the copy in the folder cannot be read", error));
    }
    if (placed != length) {
      throw Failure(kRefused, "the copy in the folder is " +
                                  std::to_string(placed) + " bytes long, not " +
                                  std::to_string(length));
    }
    double placed_version = 0;
    try {
      placed_version = ReadVersion(platform, names.incoming, 0).number;
    } catch (const Failure& failure) {
      throw Failure(failure.number(),
                    "the copy in the folder does not read as a database: "
                    "error " +
                        std::to_string(failure.number()) + ": " +
                        failure.description());
    }
    if (placed_version != change->new_version) {
      throw Failure(kRefused, "the copy in the folder reads as version " +
                                  Number(placed_version) + ", not " +
                                  Number(change->new_version));
    }
    if (change->had_master) {
      const std::optional<Digest> copied =
          SecondName(platform, names.master, names.previous_incoming,
                     "the current master", settings);
      // A copy is another file with its own time: it keeps the master's
      // digest only if it has the master's content.
      if (copied && kept) {
        kept = kept->digest == *copied
                   ? std::optional<DigestEntry>(
                         DigestEntry{StampOf(platform, names.previous_incoming),
                                     kept->version, *copied})
                   : std::nullopt;
      }
    }
    if (digest) {
      incoming = DigestEntry{StampOf(platform, names.incoming),
                             change->new_version, *digest};
    }
    if (incoming || before.had_file) {
      digests_changed = true;
      WriteDigestFile(platform, names.digest_file,
                      Present({before.previous, before.master, kept, incoming}),
                      settings.wait_ms);
    }
    // Windows will not replace a read-only file.
    if (read_only) {
      platform.SetAttributes(names.master, attributes & ~kAttrReadOnly);
    }
    const uint32_t error = RetryWhileInUse(platform, settings.wait_ms, [&] {
      return platform.MoveFile(names.incoming, names.master, true);
    });
    if (error != 0) {
      if (InUse(error)) ThrowHeld(error, settings.wait_ms);
      throw Failure(error, WithError("zelmora.mde cannot be replaced", error));
    }
  } catch (const Failure&) {
    RemoveIfThere(platform, names.incoming);
    RemoveIfThere(platform, names.previous_incoming);
    if (change->had_master) platform.SetAttributes(names.master, attributes);
    if (digests_changed) PutDigestsBack(platform, names, before);
    throw;
  }
  const uint32_t error =
      !change->had_master ? 0
                          : RetryWhileInUse(platform, settings.wait_ms, [&] {
                              return platform.MoveFile(names.previous_incoming,
                                                       names.previous, true);
                            });
  if (digests_changed) {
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
                            "kept as zelmora.mde.previous.new",
                            error));
  }
  change->previous_kept = true;
}

// The digest zelmora.mde.previous was published with, if any.
std::optional<Digest> PreviousDigest(Platform& platform, const Names& names) {
  const FileStamp stamp = StampOf(platform, names.previous);
  const PublishedDigest published =
      LookUpPublishedDigest(platform, names.master, stamp,
                            ReadVersion(platform, names.previous, 0).number);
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
  const uint32_t error = platform.GetAttributes(folder, &attributes);
  if (error != 0 || !(attributes & kAttrDirectory)) {
    throw Failure(
        error ? error : kRefused,
        "NETFOLDER is not a folder" +
            (error ? " (error " + std::to_string(error) + ")" : std::string()));
  }
}

}  // namespace

std::string PathInFolder(const std::string& folder, const std::string& name) {
  if (folder.empty() || folder.back() == '\\' || folder.back() == '/') {
    return folder + name;
  }
  return folder + kSeparator + name;
}

MasterChange PublishMaster(Platform& platform, const std::string& new_file,
                           const std::string& folder,
                           const PublishSettings& settings) {
  CheckFolder(platform, folder);
  const Names names(folder);
  const std::string base = AsciiUpper(BaseName(new_file));
  if (base == AsciiUpper(kIncomingName) ||
      base == AsciiUpper(kPreviousIncomingName)) {
    throw Failure(kRefused, "NEW has the name of a working file of publish");
  }
  MasterChange change;
  FileStamp stamp;
  try {
    change.new_version = ReadVersion(platform, new_file, 0).number;
    if (const uint32_t error = platform.GetFileStamp(new_file, &stamp)) {
      throw Failure(error, WithError("cannot read its length", error));
    }
  } catch (const Failure& failure) {
    throw Failure(failure.number(),
                  "NEW is not a readable database with a version table "
                  "\"msysver\": error " +
                      std::to_string(failure.number()) + ": " +
                      failure.description());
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
        if (platform.GetFileStamp(new_file, &after) != 0 || after != stamp) {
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
  const Names names(folder);
  if (!Exists(platform, names.previous)) {
    throw Failure(kErrorFileNotFound,
                  "there is no zelmora.mde.previous in NETFOLDER to go back "
                  "to");
  }
  MasterChange change;
  uint64_t length = 0;
  try {
    change.new_version = ReadVersion(platform, names.previous, 0).number;
    if (const uint32_t error = platform.FileLength(names.previous, &length)) {
      throw Failure(error, WithError("cannot read its length", error));
    }
  } catch (const Failure& failure) {
    throw Failure(failure.number(),
                  "zelmora.mde.previous is not a readable database with a "
                  "version table \"msysver\": error " +
                      std::to_string(failure.number()) + ": " +
                      failure.description());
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
        return published;
      },
      settings, &change);
  return change;
}

MasterVerification VerifyMaster(Platform& platform, const std::string& folder) {
  CheckFolder(platform, folder);
  const Names names(folder);
  MasterVerification verification;
  uint32_t error = 0;
  // Held for reading with writers kept out: a publish waits meanwhile.
  std::unique_ptr<File> file =
      platform.OpenUncached(names.master, FileShare::kRead, &error);
  if (!file) {
    throw Failure(error, WithError("cannot open zelmora.mde", error));
  }
  const FileStamp stamp = StampOf(platform, names.master);
  try {
    verification.version = ReadVersion(platform, names.master, 0).number;
  } catch (const Failure& failure) {
    throw Failure(failure.number(),
                  "zelmora.mde does not read as a database with a version "
                  "table \"msysver\": error " +
                      std::to_string(failure.number()) + ": " +
                      failure.description());
  }
  const PublishedDigest published = LookUpPublishedDigest(
      platform, names.master, stamp, verification.version);
  verification.digest_state = published.state;
  if (published.state == PublishedDigest::State::kUnreadable) {
    throw Failure(published.error,
                  WithError("the digest file zelmora.mde.digest cannot be read",
                            published.error));
  }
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
