// Files on the build host. Opens never block on a FIFO or a device, and a
// file written is never reached through a planted link.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <functional>

#include "platform/posix_internal.h"

namespace zelmora {
namespace posix {
namespace {

class PosixFile final : public File {
 public:
  explicit PosixFile(int fd) : fd_(fd) {}
  ~PosixFile() override { ::close(fd_); }
  int fd() const { return fd_; }

  uint32_t ReadAt(uint64_t offset, void* buffer, size_t size,
                  size_t* got) override {
    *got = 0;
    while (*got < size) {
      const ssize_t n = ::pread(fd_, static_cast<char*>(buffer) + *got,
                                size - *got, static_cast<off_t>(offset + *got));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return FromErrno(errno);
      if (n == 0) break;
      *got += static_cast<size_t>(n);
    }
    return 0;
  }

  uint32_t WriteAt(uint64_t offset, const void* data, size_t size) override {
    size_t done = 0;
    while (done < size) {
      const ssize_t n =
          ::pwrite(fd_, static_cast<const char*>(data) + done, size - done,
                   static_cast<off_t>(offset + done));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return FromErrno(errno);
      done += static_cast<size_t>(n);
    }
    return 0;
  }

  uint32_t Size(uint64_t* size) override {
    struct stat info;
    if (::fstat(fd_, &info) != 0) return FromErrno(errno);
    *size = static_cast<uint64_t>(info.st_size);
    return 0;
  }

  uint32_t Flush() override { return ::fsync(fd_) == 0 ? 0 : FromErrno(errno); }

 private:
  int fd_;
};

// A rename is only durable once the folder that holds the name is flushed.
uint32_t FlushFolderOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  const std::string folder = slash == std::string::npos ? "."
                             : slash == 0               ? "/"
                                                        : path.substr(0, slash);
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return FromErrno(errno);
  const int result = ::fsync(fd);
  const int error = errno;
  ::close(fd);
  return result == 0 ? 0 : FromErrno(error);
}

// Opens `path` so that nothing blocks on a FIFO or a device (checked to be
// a regular file before anything else is done with it), and, with
// O_NOFOLLOW among `flags`, nothing is written through a planted link.
int OpenRegular(const std::string& path, int flags, mode_t mode,
                uint32_t* error) {
  const int fd = ::open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC, mode);
  if (fd < 0) {
    // O_NOFOLLOW meets a link at the name itself.
    *error = errno == ELOOP && (flags & O_NOFOLLOW) ? kErrorNotAFile
                                                    : FromErrno(errno);
    return -1;
  }
  struct stat info;
  *error = ::fstat(fd, &info) != 0  ? FromErrno(errno)
           : !S_ISREG(info.st_mode) ? uint32_t{kErrorNotAFile}
                                    : uint32_t{0};
  if (*error != 0) {
    ::close(fd);
    return -1;
  }
  // For a regular file the flag changes nothing, but it is not left on.
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  *error = 0;
  return fd;
}

class PosixFileLock final : public Lock {
 public:
  explicit PosixFileLock(int fd) : fd_(fd) {}
  ~PosixFileLock() override { ::close(fd_); }

 private:
  int fd_;
};

// A folder's entries, "." and ".." left out; an entry that vanishes while
// it is looked at is left out too.
std::vector<FileEntry> FolderEntries(const std::string& folder) {
  std::vector<FileEntry> entries;
  DIR* listing = ::opendir(folder.c_str());
  if (!listing) return entries;
  while (const struct dirent* entry = ::readdir(listing)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    struct stat info;
    if (::fstatat(::dirfd(listing), entry->d_name, &info, 0) != 0) continue;
    uint32_t attributes = S_ISDIR(info.st_mode) ? kAttrDirectory : kAttrArchive;
    if (!(info.st_mode & S_IWUSR)) attributes |= kAttrReadOnly;
    entries.push_back({name, attributes});
  }
  ::closedir(listing);
  return entries;
}

class PosixFiles final : public Files {
 public:
  std::vector<FileEntry> FindFiles(const std::string& pattern) override {
    const size_t last = pattern.find_last_of('/');
    if (pattern == "*" ||
        (last != std::string::npos &&
         pattern.compare(last + 1, std::string::npos, "*") == 0)) {
      return FolderEntries(last == std::string::npos
                               ? std::string(".")
                               : pattern.substr(0, last == 0 ? 1 : last));
    }
    uint32_t attributes = 0;
    if (GetAttributes(pattern, &attributes) != 0) return {};
    const size_t slash = pattern.find_last_of('/');
    return {FileEntry{
        slash == std::string::npos ? pattern : pattern.substr(slash + 1),
        attributes}};
  }
  uint32_t GetAttributes(const std::string& path,
                         uint32_t* attributes) override {
    struct stat info;
    if (::stat(path.c_str(), &info) != 0) return FromErrno(errno);
    *attributes = S_ISDIR(info.st_mode) ? kAttrDirectory : kAttrArchive;
    if (!(info.st_mode & S_IWUSR)) *attributes |= kAttrReadOnly;
    return 0;
  }
  uint32_t SetAttributes(const std::string& path,
                         uint32_t attributes) override {
    // A link's target is not this file's: its mode stays as it is.
    struct stat info;
    if (::lstat(path.c_str(), &info) != 0) return FromErrno(errno);
    if (!S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode)) {
      return kErrorNotAFile;
    }
    mode_t mode = info.st_mode & 07777;
    mode = (attributes & kAttrReadOnly) ? (mode & ~0222) : (mode | S_IWUSR);
    return ::chmod(path.c_str(), mode) == 0 ? 0 : FromErrno(errno);
  }
  uint32_t FileLength(const std::string& path, uint64_t* length) override {
    struct stat info;
    if (::stat(path.c_str(), &info) != 0) return FromErrno(errno);
    *length = static_cast<uint64_t>(info.st_size);
    return 0;
  }
  uint32_t GetFileStamp(const std::string& path, FileStamp* stamp) override {
    // Windows counts 100 ns intervals from 1601; the epoch lies
    // 11644473600 seconds later.
    constexpr uint64_t kEpochIn1601 = 116444736000000000ull;
    struct stat info;
    if (::stat(path.c_str(), &info) != 0) return FromErrno(errno);
    stamp->length = static_cast<uint64_t>(info.st_size);
    stamp->last_write = kEpochIn1601 +
                        static_cast<uint64_t>(info.st_mtim.tv_sec) * 10000000 +
                        static_cast<uint64_t>(info.st_mtim.tv_nsec) / 100;
    return 0;
  }
  std::unique_ptr<File> OpenFile(const std::string& path, FileAccess access,
                                 FileShare, FileCreation creation,
                                 uint32_t* error) override {
    int flags = access == FileAccess::kRead ? O_RDONLY : O_RDWR | O_NOFOLLOW;
    if (creation == FileCreation::kCreateAlways) flags |= O_CREAT | O_TRUNC;
    if (creation == FileCreation::kCreateNew) flags |= O_CREAT | O_EXCL;
    const int fd = OpenRegular(path, flags, 0644, error);
    if (fd < 0) return nullptr;
    return std::make_unique<PosixFile>(fd);
  }
  uint32_t GetFileKind(const std::string& path, FileKind* kind) override {
    struct stat info;
    if (::lstat(path.c_str(), &info) != 0) return FromErrno(errno);
    *kind = S_ISREG(info.st_mode)                            ? FileKind::kFile
            : S_ISDIR(info.st_mode)                          ? FileKind::kFolder
            : S_ISLNK(info.st_mode)                          ? FileKind::kLink
            : S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode) ? FileKind::kDevice
            : S_ISFIFO(info.st_mode)                         ? FileKind::kPipe
                                                             : FileKind::kOther;
    return 0;
  }
  uint32_t CopyPermissions(const std::string& from, File& file) override {
    struct stat info;
    if (::stat(from.c_str(), &info) != 0) return FromErrno(errno);
    const int fd = static_cast<PosixFile&>(file).fd();
    return ::fchmod(fd, info.st_mode & 07777) == 0 ? 0 : FromErrno(errno);
  }
  uint32_t DeleteFile(const std::string& path) override {
    return ::unlink(path.c_str()) == 0 ? 0 : FromErrno(errno);
  }
  uint32_t MoveFile(const std::string& from, const std::string& to,
                    bool replace) override {
    if (!replace && ::access(to.c_str(), F_OK) == 0) return kErrorAlreadyExists;
    if (::rename(from.c_str(), to.c_str()) != 0) return FromErrno(errno);
    return FlushFolderOf(to);
  }
  uint32_t CreateHardLink(const std::string& existing,
                          const std::string& link) override {
    return ::link(existing.c_str(), link.c_str()) == 0 ? 0 : FromErrno(errno);
  }

  // Nothing on the host makes folders through the platform.
  uint32_t CreateFolder(const std::string&) override {
    return kErrorNotSupported;
  }
  uint32_t RemoveFolder(const std::string& path) override {
    return ::rmdir(path.c_str()) == 0 ? 0 : FromErrno(errno);
  }
  std::unique_ptr<Lock> LockFile(const std::string& path,
                                 uint32_t* error) override {
    int fd = OpenRegular(path, O_RDWR | O_CREAT | O_NOFOLLOW, 0644, error);
    const bool writable = fd >= 0;
    if (fd < 0 &&
        (*error == kErrorAccessDenied || *error == kErrorWriteProtect)) {
      // A lock file that another account made (Samba makes it for the
      // Windows tool's), or one on a read-only share: open for reading, it
      // still takes the locks below. One that is not there and cannot be
      // made is told by the first refusal.
      const uint32_t refused = *error;
      fd = OpenRegular(path, O_RDONLY | O_NOFOLLOW, 0, error);
      if (fd < 0 && *error == kErrorFileNotFound) *error = refused;
    }
    if (fd < 0) return nullptr;
    // Two tools on this machine meet on the whole file's lock, however each
    // opened it. The Windows tool locks the first byte exclusively; Samba
    // (and Wine) map that to a record lock of the first byte on this
    // system, which the whole file's lock does not meet: the tool takes
    // that one too. Samba takes open file description locks (process
    // locks when told to); the two kinds meet each other. A descriptor open
    // for reading only can hold only a read lock, which the Windows tool's
    // write lock meets all the same.
    struct flock first_byte {};
    first_byte.l_type = writable ? F_WRLCK : F_RDLCK;
    first_byte.l_whence = SEEK_SET;
    first_byte.l_len = 1;
    const auto taken = [](const std::function<int()>& take) {
      int result = 0;
      while ((result = take()) != 0 && errno == EINTR) {
      }
      return result == 0;
    };
    if (!taken([fd] { return ::flock(fd, LOCK_EX | LOCK_NB); }) ||
        !taken([fd, &first_byte] {
          return ::fcntl(fd, F_OFD_SETLK, &first_byte);
        })) {
      const bool held =
          errno == EWOULDBLOCK || errno == EACCES || errno == EAGAIN;
      *error = held ? kErrorLockViolation : FromErrno(errno);
      ::close(fd);
      return nullptr;
    }
    return std::make_unique<PosixFileLock>(fd);
  }

  std::unique_ptr<File> OpenUncached(const std::string& path, FileShare,
                                     uint32_t* error) override {
    // Straight from the disk where the file system allows it (the callers
    // read aligned blocks, as it requires).
    int fd = OpenRegular(path, O_RDONLY | O_DIRECT, 0, error);
    if (fd < 0 && *error == kErrorInvalidParameter) {
      fd = OpenRegular(path, O_RDONLY, 0, error);
      // The file was flushed before: its cached pages are clean, and once
      // dropped, reads come from the disk.
      if (fd >= 0) ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    }
    if (fd < 0) return nullptr;
    return std::make_unique<PosixFile>(fd);
  }
};

}  // namespace

}  // namespace posix

std::unique_ptr<Files> concerns::MakeFiles() {
  return std::make_unique<posix::PosixFiles>();
}

}  // namespace zelmora
