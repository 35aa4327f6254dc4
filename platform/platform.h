// The one narrow interface between the program and the operating system.
//
// Everything that touches Windows goes through `Platform`. The Win32
// implementation only makes the calls; the fake keeps an in-memory world for
// unit tests; the POSIX implementation serves the native admin tool (files
// only). Text is UTF-8 everywhere above this seam. Registry data crosses it as
// the raw bytes the ANSI entry points produce, because byte counts matter to
// the callers; `FromAnsi`/`ToAnsi` convert with the system's ANSI code page.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace zelmora {

// Win32 error and status codes the program looks at.
enum : uint32_t {
  kErrorSuccess = 0,
  kErrorFileNotFound = 2,
  kErrorPathNotFound = 3,
  kErrorAccessDenied = 5,
  kErrorInvalidHandle = 6,
  kErrorNotSupported = 50,
  kErrorFileExists = 80,
  kErrorInvalidParameter = 87,
  kErrorDiskFull = 112,
  kErrorIoDevice = 1117,
  // What the platforms answer where a regular file is opened and the path
  // holds a link, a device, a FIFO or a folder (ERROR_CANT_ACCESS_FILE).
  kErrorNotAFile = 1920,
  // A chain of links that leads nowhere (ERROR_CANT_RESOLVE_FILENAME).
  kErrorLinkLoop = 1921,
  kErrorSharingViolation = 32,
  kErrorLockViolation = 33,
  kErrorHandleEof = 38,
  kErrorInvalidName = 123,
  kErrorAlreadyExists = 183,
  kErrorMoreData = 234,
  kErrorCancelled = 1223,
  // A network call that timed out (ERROR_SEM_TIMEOUT), and what a call on a
  // share the start has given up on answers at once.
  kErrorNetworkTimeout = 121,
};

// A registry key: either one of the predefined root handle values or a key
// the platform opened.
using RegKey = uint32_t;
constexpr RegKey kHkeyClassesRoot = 0x80000000u;
constexpr RegKey kHkeyCurrentUser = 0x80000001u;
constexpr RegKey kHkeyLocalMachine = 0x80000002u;
constexpr RegKey kHkeyUsers = 0x80000003u;
constexpr RegKey kHkeyPerformanceData = 0x80000004u;
constexpr RegKey kHkeyCurrentConfig = 0x80000005u;
constexpr RegKey kHkeyDynData = 0x80000006u;
constexpr uint32_t kRegSz = 1;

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

struct Date {
  int year = 0;
  int month = 0;  // 1..12
  int day = 0;    // 1..31
};

enum class WindowMode { kNormalFocus, kMinimizedFocus };

// Where a started program's console output goes: to the console and standard
// handles this program has, or nowhere (it gets neither).
enum class ProcessOutput { kShared, kDiscarded };

// A started program. Dropping it does not end the program.
class Process {
 public:
  virtual ~Process() = default;
  // True when the program has ended within `milliseconds`.
  virtual bool WaitEnded(uint32_t milliseconds) = 0;
  // Ends the program at once.
  virtual void Terminate() = 0;
};

// A lock that the programs of one session take by name. It is released
// when dropped, and by the system when its process ends, however it ends.
class Lock {
 public:
  virtual ~Lock() = default;
};

// Work running beside the thread that started it, so that a slow step can
// be bounded in time or overlap another. Dropping it does not stop the work:
// whatever the work uses must outlive it, or the process must end first.
class Worker {
 public:
  virtual ~Worker() = default;
  // True when the work has finished within `milliseconds`.
  virtual bool WaitDone(uint32_t milliseconds) = 0;
};

// One record for the shell's file operation (SHFileOperation).
struct ShellOperation {
  uint32_t function = 0;  // 1 move, 2 copy, 3 delete, 4 rename
  std::string from;
  std::string to;
  bool has_to = false;  // false hands the shell a null destination
  uint16_t flags = 0;
};

struct ShellOutcome {
  int result = 0;  // the shell's result number, 0 for success
  bool any_aborted = false;
};

// A moment by the local clock, with that clock's offset from UTC.
struct LocalTime {
  int year = 0;
  int month = 0;  // 1..12
  int day = 0;    // 1..31
  int hour = 0;
  int minute = 0;
  int second = 0;
  int millisecond = 0;
  int utc_offset_minutes = 0;  // local time minus UTC
};

// A shortcut (.lnk file): the program it starts and the folder it starts
// in.
struct Shortcut {
  std::string target;
  std::string working_folder;
};

// Whether this process may write where only administrators may.
enum class AdminRights {
  kHeld,
  // Windows Vista and later: not unless started "as administrator" (User
  // Account Control hands even an administrator a filtered token).
  kNotElevated,
  // An earlier Windows: the user is no administrator.
  kLacking,
};

class Platform {
 public:
  virtual ~Platform() = default;

  // Text conversion with the system's ANSI code page.
  virtual std::string FromAnsi(const std::string& ansi) = 0;
  virtual std::string ToAnsi(const std::string& text) = 0;
  // Text in Windows code page `code_page` (a database's, not the system's)
  // as UTF-8; false when the system does not know that code page. Bytes
  // that make no character become the system's replacement character.
  virtual bool FromCodePage(uint32_t code_page, const std::string& bytes,
                            std::string* text) {
    (void)code_page;
    (void)bytes;
    (void)text;
    return false;
  }

  // Registry, through the ANSI entry points. Results are registry status
  // codes (0 = success). `RegQueryValue` with a null `data` asks only for the
  // size of the value's data; otherwise it fills at most `*size` bytes.
  virtual long RegOpenKey(RegKey root, const std::string& subkey,
                          RegKey* key) = 0;
  virtual long RegCreateKey(RegKey root, const std::string& subkey,
                            RegKey* key) = 0;
  virtual long RegQueryValue(RegKey key, const std::string& name,
                             std::string* data, uint32_t* size) = 0;
  virtual long RegSetValue(RegKey key, const std::string& name, uint32_t type,
                           const std::string& data) = 0;
  virtual long RegDeleteValue(RegKey key, const std::string& name) = 0;
  virtual long RegDeleteKey(RegKey key, const std::string& subkey) = 0;
  virtual long RegCloseKey(RegKey key) = 0;

  // Folders and the program itself.
  virtual std::string SystemDirectory() = 0;   // no trailing backslash
  virtual std::string TempDirectory() = 0;     // ends with a backslash
  virtual std::string ModulePath() = 0;        // full path of this program
  virtual std::string CommandArguments() = 0;  // text after the program name
  virtual Date Today() = 0;
  // The system's default texts for a number and for a date (an OLE
  // Automation date), as its variant-to-text conversion renders them.
  virtual std::string NumberText(double number) = 0;
  virtual std::string DateText(double ole_date) = 0;

  // Files.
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

  // Takes the lock `name` without waiting. Null when another process holds
  // it (`*error` = kErrorLockViolation) or the system refuses (its error).
  virtual std::unique_ptr<Lock> TryLock(const std::string& name,
                                        uint32_t* error) = 0;

  // Takes the lock of the file `path` (created when missing) without
  // waiting, by holding it open for writing with no sharing on Windows and
  // with an advisory lock on a POSIX system, so that the system releases it
  // when the process ends, however it ends. Null when another process holds
  // it (`*error` = kErrorLockViolation or kErrorSharingViolation) or the
  // system refuses (its error; kErrorNotAFile when `path` is no regular
  // file). The file stays when the lock is dropped.
  virtual std::unique_ptr<Lock> LockFile(const std::string& path,
                                         uint32_t* error) = 0;

  // Runs `work` on a thread of its own, which may be one kept from earlier
  // work that has returned (work still running never shares its thread).
  // Null when the system cannot start one (`*error` = its error). The work
  // must not throw.
  virtual std::unique_ptr<Worker> StartWorker(std::function<void()> work,
                                              uint32_t* error) = 0;

  // Shell and profile files.
  virtual ShellOutcome ShellFileOperation(const ShellOperation& op) = 0;
  // Returns the platform's count; `*text` receives the buffer's contents up
  // to its first NUL.
  virtual uint32_t GetProfileString(const std::string& file,
                                    const std::string& section,
                                    const std::string& key,
                                    const std::string& fallback,
                                    uint32_t buffer_size,
                                    std::string* text) = 0;
  virtual bool WriteProfileString(const std::string& file,
                                  const std::string& section,
                                  const std::string& key,
                                  const std::string& text) = 0;

  // User interface and processes.
  virtual int MessageBox(const std::string& text, const std::string& title,
                         uint32_t flags) = 0;
  virtual std::unique_ptr<Process> StartProcess(const std::string& command_line,
                                                WindowMode mode,
                                                ProcessOutput output,
                                                uint32_t* error) = 0;
  virtual void ProcessPendingEvents() = 0;
  [[noreturn]] virtual void ExitProcess(int code) = 0;

  // Console tools.
  // True when standard error is a terminal (a console window), not a file
  // or a pipe.
  virtual bool ErrorIsTerminal() = 0;
  virtual void Sleep(uint32_t milliseconds) = 0;

  // Start records and closures: who starts, when, and how long it took.
  // The computer's name and the signed-in user's name, "" when the system
  // does not say.
  virtual std::string ComputerName() = 0;
  virtual std::string WindowsUserName() = 0;
  // Now by the local clock.
  virtual LocalTime Now() = 0;
  // Milliseconds from a moment of the system's choosing; never goes back.
  virtual uint64_t Milliseconds() = 0;
  // Configuring a launcher (`zelmora-admin configure`): a key and filler
  // drawn at random, and a password that never is an argument.
  // Fills `buffer` from the system's source of random bytes, the one keys
  // are made from; returns 0 or the system's error.
  virtual uint32_t RandomBytes(void* buffer, size_t size) = 0;
  // True when standard input is a terminal (a console), not a file or a
  // pipe.
  virtual bool InputIsTerminal() = 0;
  // Shows `prompt` on the terminal and reads one line typed there without
  // showing it, in UTF-8 and without its line end. False when nothing could
  // be read (the input ended, or the typist pressed Ctrl+C).
  virtual bool ReadHiddenLine(const std::string& prompt, std::string* line) = 0;
  // The next line of standard input, as given, without its line end. False
  // when the input has ended. A line is read up to kMaxInputLineBytes, and
  // no further: an input without line ends (a device) cannot grow it
  // without bound. The same bound holds for a hidden line.
  virtual bool ReadInputLine(std::string* line) = 0;

  // For the digest that ties a copy to the published master: a read-back
  // must see what the disk or the server holds, not this machine's cache.
  // Opens `path` for reading so that every read comes from where the file
  // is kept. Reads must go to buffers aligned to kUncachedAlignment, at
  // offsets and of sizes that are multiples of it (short at the end).
  virtual std::unique_ptr<File> OpenUncached(const std::string& path,
                                             FileShare share,
                                             uint32_t* error) = 0;

  // Setting up a workstation (`zelmora-admin install`); only Windows has
  // these.
  // Where the system folder of programs like this one (32-bit) lies on
  // the disk: SysWOW64 on 64-bit Windows, else the system folder itself.
  virtual std::string ProgramsSystemDirectory() { return SystemDirectory(); }
  virtual AdminRights AdministratorRights() { return AdminRights::kLacking; }
  // Makes the folder `path` (its parent must exist). Returns 0 or an error.
  virtual uint32_t CreateFolder(const std::string& path) {
    (void)path;
    return kErrorNotSupported;
  }
  // The desktop every user of the machine sees; "" when there is none.
  virtual std::string CommonDesktopDirectory() { return ""; }
  // Reads or writes the shortcut file `path`. Return 0 or an error.
  virtual uint32_t ReadShortcut(const std::string& path, Shortcut* shortcut) {
    (void)path;
    (void)shortcut;
    return kErrorNotSupported;
  }
  virtual uint32_t WriteShortcut(const std::string& path,
                                 const Shortcut& shortcut) {
    (void)path;
    (void)shortcut;
    return kErrorNotSupported;
  }
};

constexpr size_t kUncachedAlignment = 4096;
constexpr size_t kMaxInputLineBytes = 4096;

// Ends the process. Compilers do not carry [[noreturn]] through a virtual
// call, so the abort stands behind it; it is never reached.
[[noreturn]] inline void EndProcess(Platform& platform, int code) {
  platform.ExitProcess(code);
  std::abort();
}

}  // namespace zelmora
