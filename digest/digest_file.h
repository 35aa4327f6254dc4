// The digest file "zelmora.mde.digest" that lies beside the master in the
// network folder: for each master the publish tool put there (the current
// one, zelmora.mde.previous, and for a moment during a publish the
// incoming one), its digest, tied to that one file by its length, its
// last-write time and its version. A file copied there by other means
// matches no entry, so a digest is never taken for another file's.
//
// The text is ASCII with CR LF, readable in Notepad:
//   zelmora digest file 1
//   master LENGTH LAST-WRITE VERSION DIGEST      (one line per master)
//   check DIGEST
// LAST-WRITE counts 100 ns units as Windows does; VERSION is "msysver"'s
// number, written so that it reads back exactly; the last line holds the
// digest of all the text before it, so that a wrong byte anywhere in the
// file shows as damage instead of as a digest for no file.
//
// The file is replaced whole: written beside under a working name, flushed,
// then renamed over the old one.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "digest/murmur3.h"
#include "platform/platform.h"

namespace zelmora {

inline constexpr char kDigestFileSuffix[] = ".digest";
// The file is written under its name with this added, then renamed: a name
// DFS Replication's default file filter (~*, *.bak, *.tmp) leaves out, so
// that no replica receives a digest file half written.
inline constexpr char kDigestWorkingSuffix[] = ".tmp";
// Larger files are damaged: the tool writes a few lines.
inline constexpr size_t kDigestFileMaxBytes = 4096;
inline constexpr size_t kDigestFileMaxEntries = 16;

struct DigestEntry {
  FileStamp stamp;
  double version = 0;
  Digest digest;
  bool operator==(const DigestEntry& other) const {
    return stamp == other.stamp && version == other.version &&
           digest == other.digest;
  }
};

// The file's text for `entries` (at most kDigestFileMaxEntries, with
// finite versions).
std::string DigestFileText(const std::vector<DigestEntry>& entries);

// The entries of a whole, undamaged digest file's text; false when the text
// is anything else.
bool ParseDigestFile(const std::string& text,
                     std::vector<DigestEntry>* entries);

// The entry tied to the file with `stamp` and `version`, or null.
const DigestEntry* FindDigestEntry(const std::vector<DigestEntry>& entries,
                                   const FileStamp& stamp, double version);

// "zelmora.mde.digest" beside the master at `master_path`.
std::string DigestFilePath(const std::string& master_path);

// What the network folder says of one master.
struct PublishedDigest {
  enum class State {
    kFound,       // `digest` is the one published for it
    kNoFile,      // no digest file: copied by hand, or published before
    kNoEntry,     // the digest file names other files only
    kUnreadable,  // the digest file is there but cannot be read (`error`)
    kDamaged,     // the digest file is not one the tool wrote
  };
  State state = State::kNoFile;
  Digest digest;
  uint32_t error = 0;
  std::vector<DigestEntry> entries;  // as read, when readable and whole
  // kNoEntry: what the file names instead. On a share that replicates each
  // file on its own, the master and the digest file of one publish arrive
  // in either order, and two publishes at two servers may leave the master
  // of one beside the digest file of the other.
  enum class Missing {
    kNone,
    // An entry has the master's time and version with another length: it
    // was published, then cut short or lengthened where it lies.
    kLengthChanged,
    // An entry has the master's version for another file (another time):
    // another publish of that version, or a copy over it by hand.
    kOtherFile,
    // Newer masters only: the master they name has not arrived yet.
    kNewerNamed,
    // Older masters only, or none: the master's entry has not arrived yet,
    // or the master was copied there by hand.
    kOlderNamed,
  };
  Missing missing = Missing::kNone;
};

// Reads the digest file beside `master_path` and looks up the master seen
// with `stamp` and `version`.
PublishedDigest LookUpPublishedDigest(Platform& platform,
                                      const std::string& master_path,
                                      const FileStamp& stamp, double version);

// Replaces the digest file at `path` with one holding `entries`: written
// beside, flushed, renamed over it. A start reading the file for a moment
// blocks the rename, which is retried for up to `wait_ms`. Raises Failure;
// the working file does not stay behind.
void WriteDigestFile(Platform& platform, const std::string& path,
                     const std::vector<DigestEntry>& entries, uint32_t wait_ms);

}  // namespace zelmora
