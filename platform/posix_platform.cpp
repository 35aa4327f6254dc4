// The build host's platform, for the native admin tool: real files, nothing
// of Windows. Paths are used as given.
#include <dirent.h>
#include <fcntl.h>
#include <iconv.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <iostream>
#include <mutex>
#include <thread>

#include "common/text.h"
#include "common/variant_text.h"
#include "platform/system_platform.h"

namespace zelmora {
namespace {

uint32_t FromErrno(int error) {
  switch (error) {
    case ENOENT:
      return kErrorFileNotFound;
    case ENOTDIR:
      return kErrorPathNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
      return kErrorAccessDenied;
    case ENAMETOOLONG:
      return kErrorInvalidName;
    case ENOSPC:
    case EDQUOT:
      return kErrorDiskFull;
    case EIO:
      return kErrorIoDevice;
    case ELOOP:
      return kErrorLinkLoop;
    case EEXIST:
      return kErrorAlreadyExists;
    case EXDEV:
    case EOPNOTSUPP:
    case EMLINK:
      return kErrorNotSupported;
    default:
      return kErrorInvalidParameter;
  }
}

class PosixFile : public File {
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

class PosixFileLock : public Lock {
 public:
  explicit PosixFileLock(int fd) : fd_(fd) {}
  ~PosixFileLock() override { ::close(fd_); }

 private:
  int fd_;
};

// What the thread and its waiter share; whichever lets go last frees it.
struct WorkState {
  std::mutex mutex;
  std::condition_variable done_changed;
  bool done = false;
};

class PosixWorker : public Worker {
 public:
  PosixWorker(std::thread thread, std::shared_ptr<WorkState> state)
      : thread_(std::move(thread)), state_(std::move(state)) {}
  ~PosixWorker() override {
    std::unique_lock<std::mutex> lock(state_->mutex);
    if (state_->done) {
      lock.unlock();
      thread_.join();
    } else {
      thread_.detach();
    }
  }
  bool WaitDone(uint32_t milliseconds) override {
    std::unique_lock<std::mutex> lock(state_->mutex);
    return state_->done_changed.wait_for(
        lock, std::chrono::milliseconds(milliseconds),
        [&] { return state_->done; });
  }

 private:
  std::thread thread_;
  std::shared_ptr<WorkState> state_;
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

class PosixPlatform : public Platform {
 public:
  std::string FromAnsi(const std::string& ansi) override {
    return Cp1256ToUtf8(ansi);
  }
  std::string ToAnsi(const std::string& text) override {
    return Utf8ToCp1256(text);
  }
  bool FromCodePage(uint32_t code_page, const std::string& bytes,
                    std::string* text) override {
    const std::string name = "CP" + std::to_string(code_page);
    iconv_t converter = iconv_open("UTF-8", name.c_str());
    if (converter == reinterpret_cast<iconv_t>(-1)) return false;
    text->clear();
    char* in = const_cast<char*>(bytes.data());
    size_t in_left = bytes.size();
    char buffer[1024];
    while (in_left > 0) {
      char* out = buffer;
      size_t out_left = sizeof buffer;
      const size_t result = iconv(converter, &in, &in_left, &out, &out_left);
      text->append(buffer, static_cast<size_t>(out - buffer));
      if (result == static_cast<size_t>(-1) && errno != E2BIG) {
        // A byte that starts no character of the code page.
        text->append("\xef\xbf\xbd");
        ++in;
        --in_left;
      }
    }
    iconv_close(converter);
    return true;
  }

  // There is no registry on the build host.
  long RegOpenKey(RegKey, const std::string&, RegKey*) override {
    return kErrorNotSupported;
  }
  long RegCreateKey(RegKey, const std::string&, RegKey*) override {
    return kErrorNotSupported;
  }
  long RegQueryValue(RegKey, const std::string&, std::string*,
                     uint32_t*) override {
    return kErrorNotSupported;
  }
  long RegSetValue(RegKey, const std::string&, uint32_t,
                   const std::string&) override {
    return kErrorNotSupported;
  }
  long RegDeleteValue(RegKey, const std::string&) override {
    return kErrorNotSupported;
  }
  long RegDeleteKey(RegKey, const std::string&) override {
    return kErrorNotSupported;
  }
  long RegCloseKey(RegKey) override { return kErrorNotSupported; }

  std::string SystemDirectory() override { return "/"; }
  std::string TempDirectory() override {
    const char* tmp = std::getenv("TMPDIR");
    return std::string(tmp && *tmp ? tmp : "/tmp") + "/";
  }
  std::string ModulePath() override {
    char buffer[4096];
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : "";
  }
  std::string CommandArguments() override { return ""; }
  Date Today() override {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return Date{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
  }

  std::string NumberText(double number) override {
    return DefaultNumberText(number);
  }
  std::string DateText(double ole_date) override {
    return DefaultDateText(ole_date);
  }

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

  std::unique_ptr<Lock> TryLock(const std::string&, uint32_t* error) override {
    *error = kErrorNotSupported;
    return nullptr;
  }
  std::unique_ptr<Lock> LockFile(const std::string& path,
                                 uint32_t* error) override {
    // Another administrator's lock file may be readable only: a lock on a
    // file open for reading counts the same.
    int fd = OpenRegular(path, O_RDWR | O_CREAT | O_NOFOLLOW, 0644, error);
    const bool writable = fd >= 0;
    if (fd < 0 && *error == kErrorAccessDenied) {
      fd = OpenRegular(path, O_RDONLY | O_NOFOLLOW, 0, error);
    }
    if (fd < 0) return nullptr;
    // The tool on this machine takes the whole file's lock; the Windows
    // tool, through Samba or Wine, a byte-range lock of its first byte,
    // which both map to this one.
    struct flock first_byte {};
    first_byte.l_type = F_WRLCK;
    first_byte.l_whence = SEEK_SET;
    first_byte.l_len = 1;
    const auto taken = [](const std::function<int()>& take) {
      int result = 0;
      while ((result = take()) != 0 && errno == EINTR) {
      }
      return result == 0;
    };
    if (!taken([fd] { return ::flock(fd, LOCK_EX | LOCK_NB); }) ||
        (writable && !taken([fd, &first_byte] {
           return ::fcntl(fd, F_OFD_SETLK, &first_byte);
         }))) {
      const bool held =
          errno == EWOULDBLOCK || errno == EACCES || errno == EAGAIN;
      *error = held ? kErrorLockViolation : FromErrno(errno);
      ::close(fd);
      return nullptr;
    }
    return std::make_unique<PosixFileLock>(fd);
  }

  std::unique_ptr<Worker> StartWorker(std::function<void()> work,
                                      uint32_t* error) override {
    auto state = std::make_shared<WorkState>();
    try {
      std::thread thread([state, work = std::move(work)] {
        try {
          work();
        } catch (...) {
        }
        const std::lock_guard<std::mutex> lock(state->mutex);
        state->done = true;
        state->done_changed.notify_all();
      });
      *error = 0;
      return std::make_unique<PosixWorker>(std::move(thread), state);
    } catch (const std::system_error&) {
      *error = kErrorNotSupported;
      return nullptr;
    }
  }

  ShellOutcome ShellFileOperation(const ShellOperation&) override {
    return {static_cast<int>(kErrorNotSupported), false};
  }
  uint32_t GetProfileString(const std::string&, const std::string&,
                            const std::string&, const std::string&, uint32_t,
                            std::string* text) override {
    text->clear();
    return 0;
  }
  bool WriteProfileString(const std::string&, const std::string&,
                          const std::string&, const std::string&) override {
    return false;
  }

  int MessageBox(const std::string& text, const std::string& title,
                 uint32_t) override {
    std::cerr << title << ": " << text << '\n';
    return 1;
  }
  std::unique_ptr<Process> StartProcess(const std::string&, WindowMode,
                                        ProcessOutput,
                                        uint32_t* error) override {
    *error = kErrorNotSupported;
    return nullptr;
  }
  void ProcessPendingEvents() override {}
  [[noreturn]] void ExitProcess(int code) override { std::exit(code); }

  bool ErrorIsTerminal() override { return ::isatty(STDERR_FILENO) == 1; }
  void Sleep(uint32_t milliseconds) override {
    struct timespec left = {static_cast<time_t>(milliseconds / 1000),
                            static_cast<long>(milliseconds % 1000) * 1000000};
    while (::nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
  }

  std::string ComputerName() override {
    char buffer[256] = {};
    if (::gethostname(buffer, sizeof buffer - 1) != 0) return "";
    return buffer;
  }
  // The environment's word, as Wine takes it too: the password database
  // cannot be read from a statically linked program.
  std::string WindowsUserName() override {
    for (const char* name : {"USER", "LOGNAME"}) {
      const char* value = std::getenv(name);
      if (value && *value) return value;
    }
    return "";
  }
  LocalTime Now() override {
    struct timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    std::tm local{};
    localtime_r(&now.tv_sec, &local);
    LocalTime time;
    time.year = local.tm_year + 1900;
    time.month = local.tm_mon + 1;
    time.day = local.tm_mday;
    time.hour = local.tm_hour;
    time.minute = local.tm_min;
    // A leap second shows as the 60th; the records count 0..59.
    time.second = local.tm_sec > 59 ? 59 : local.tm_sec;
    time.millisecond = static_cast<int>(now.tv_nsec / 1000000);
    time.utc_offset_minutes = static_cast<int>(local.tm_gmtoff / 60);
    return time;
  }
  uint64_t Milliseconds() override {
    struct timespec now {};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint64_t>(now.tv_sec) * 1000 +
           static_cast<uint64_t>(now.tv_nsec) / 1000000;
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

  uint32_t RandomBytes(void* buffer, size_t size) override {
    auto* at = static_cast<unsigned char*>(buffer);
    while (size > 0) {
      const ssize_t got = ::getrandom(at, size, 0);
      if (got < 0) {
        if (errno == EINTR) continue;
        return FromErrno(errno);
      }
      at += got;
      size -= static_cast<size_t>(got);
    }
    return 0;
  }
  bool InputIsTerminal() override { return ::isatty(STDIN_FILENO) == 1; }
  bool ReadHiddenLine(const std::string& prompt, std::string* line) override {
    struct termios shown;
    if (::tcgetattr(STDIN_FILENO, &shown) != 0) return false;
    // No echo, and Ctrl+C arrives as a character, so the terminal gets its
    // echo back whatever the typist does.
    struct termios hidden = shown;
    hidden.c_lflag &= ~static_cast<tcflag_t>(ECHO | ISIG);
    hidden.c_lflag |= ICANON;
    // Hidden before the prompt shows: what is typed after it never echoes,
    // and nothing typed already is thrown away.
    if (::tcsetattr(STDIN_FILENO, TCSADRAIN, &hidden) != 0) return false;
    WriteError(prompt);
    std::string typed;
    const bool whole = ReadLineOf(STDIN_FILENO, &typed, '\x03');
    ::tcsetattr(STDIN_FILENO, TCSADRAIN, &shown);
    WriteError("\n");
    if (!whole) return false;
    *line = typed;
    return true;
  }
  bool ReadInputLine(std::string* line) override {
    return ReadLineOf(STDIN_FILENO, line, '\0') || !line->empty();
  }

 private:
  static void WriteError(const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
      const ssize_t n =
          ::write(STDERR_FILENO, text.data() + done, text.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return;
      done += static_cast<size_t>(n);
    }
  }
  // Reads up to a line break (not kept, nor a CR before it), or
  // kMaxInputLineBytes. False when the input ended first (`*line` holds what
  // came) or `cancel` was read.
  static bool ReadLineOf(int fd, std::string* line, char cancel) {
    line->clear();
    char c = 0;
    for (;;) {
      const ssize_t n = ::read(fd, &c, 1);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      if (cancel != '\0' && c == cancel) return false;
      if (c == '\n') {
        if (!line->empty() && line->back() == '\r') line->pop_back();
        return true;
      }
      *line += c;
      if (line->size() >= kMaxInputLineBytes) return true;
    }
    if (!line->empty() && line->back() == '\r') line->pop_back();
    return false;
  }
};

}  // namespace

std::unique_ptr<Platform> MakeSystemPlatform() {
  return std::make_unique<PosixPlatform>();
}

}  // namespace zelmora
