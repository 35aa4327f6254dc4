// Files and folders: what is at a path, open files, names changed and
// removed, and the locks a file gives.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/errors.h"
#include "platform/lock.h"

namespace zelmora {

enum FileAttribute : uint32_t {
  kAttrReadOnly = 0x01,
  kAttrHidden = 0x02,
  kAttrSystem = 0x04,
  kAttrDirectory = 0x10,
  kAttrArchive = 0x20,
  kAttrNormal = 0x80,
};

struct FileEntry {
  std::string name;
  uint32_t attributes = 0;
};

enum class FileAccess { kRead, kReadWrite };
enum class FileShare { kNone, kRead, kReadWrite };
// kCreateNew fails (kErrorFileExists or kErrorAlreadyExists) when anything,
// a link included, has the name already.
enum class FileCreation { kOpenExisting, kCreateAlways, kCreateNew };

// What a name in a folder is, a final link not followed.
enum class FileKind { kFile, kFolder, kLink, kDevice, kPipe, kOther };

// An open file. Reads and writes are positioned; nothing is buffered here.
class File {
 public:
  virtual ~File() = default;
  // Reads up to `size` bytes at `offset` into `buffer`; `*got` receives the
  // count actually read (short at the end of the file). Returns 0 or an
  // error code.
  virtual uint32_t ReadAt(uint64_t offset, void* buffer, size_t size,
                          size_t* got) = 0;
  virtual uint32_t WriteAt(uint64_t offset, const void* data, size_t size) = 0;
  virtual uint32_t Size(uint64_t* size) = 0;
  // Returns once everything written through any handle of the file is on
  // the disk, so that a power cut cannot leave the file with holes.
  virtual uint32_t Flush() = 0;
};

// What tells one state of a file from another without reading it: a file
// that is being written changes its length or its last-write time.
struct FileStamp {
  uint64_t length = 0;
  uint64_t last_write = 0;  // 100 ns units, as Windows counts them
  bool operator==(const FileStamp& other) const {
    return length == other.length && last_write == other.last_write;
  }
  bool operator!=(const FileStamp& other) const { return !(*this == other); }
};

// What reads of a file opened with OpenUncached must be aligned to.
constexpr size_t kUncachedAlignment = 4096;

class Files {
 public:
  virtual ~Files() = default;

  virtual std::vector<FileEntry> FindFiles(const std::string& pattern) = 0;
  virtual uint32_t GetAttributes(const std::string& path,
                                 uint32_t* attributes) = 0;
  virtual uint32_t SetAttributes(const std::string& path,
                                 uint32_t attributes) = 0;
  virtual uint32_t FileLength(const std::string& path, uint64_t* length) = 0;
  virtual uint32_t GetFileStamp(const std::string& path, FileStamp* stamp) = 0;
  // Opens a regular file on the disk and nothing else: a link, device,
  // FIFO or folder at `path` fails with kErrorNotAFile, without waiting for
  // a writer at a FIFO. Opened for writing, a final link is not followed.
  virtual std::unique_ptr<File> OpenFile(const std::string& path,
                                         FileAccess access, FileShare share,
                                         FileCreation creation,
                                         uint32_t* error) = 0;
  // For the digest that ties a copy to the published master: a read-back
  // must see what the disk or the server holds, not this machine's cache.
  // Opens `path` for reading so that every read comes from where the file
  // is kept. Reads must go to buffers aligned to kUncachedAlignment, at
  // offsets and of sizes that are multiples of it (short at the end).
  virtual std::unique_ptr<File> OpenUncached(const std::string& path,
                                             FileShare share,
                                             uint32_t* error) = 0;
  // What is at `path` itself (a link is a link, wherever it leads).
  virtual uint32_t GetFileKind(const std::string& path, FileKind* kind) = 0;
  // Gives the open `file` the permissions of the file at `from` (POSIX mode
  // bits: the executable bit among them). Nothing to do on Windows, where
  // a file's attributes are its own.
  virtual uint32_t CopyPermissions(const std::string& from, File& file) = 0;
  virtual uint32_t DeleteFile(const std::string& path) = 0;
  // Renames or moves; with `replace` an existing destination is replaced in
  // one step, and the rename is on the disk when the call returns.
  virtual uint32_t MoveFile(const std::string& from, const std::string& to,
                            bool replace) = 0;
  // Gives the file at `existing` a second name, `link`, in the same volume;
  // fails where the file system has no hard links.
  virtual uint32_t CreateHardLink(const std::string& existing,
                                  const std::string& link) = 0;
  // Makes the folder `path` (its parent must exist). Returns 0 or an error.
  virtual uint32_t CreateFolder(const std::string& path) = 0;
  // Removes the folder `path`, which must be empty (kErrorDirNotEmpty
  // otherwise). Returns 0 or an error.
  virtual uint32_t RemoveFolder(const std::string& path) = 0;
  // Takes the lock of the file `path` (created when missing) without
  // waiting, by holding it open for writing with no sharing on Windows and
  // with an advisory lock on a POSIX system, so that the system releases it
  // when the process ends, however it ends. Null when another process holds
  // it (`*error` = kErrorLockViolation or kErrorSharingViolation) or the
  // system refuses (its error; kErrorNotAFile when `path` is no regular
  // file). The file stays when the lock is dropped.
  virtual std::unique_ptr<Lock> LockFile(const std::string& path,
                                         uint32_t* error) = 0;
};

}  // namespace zelmora
