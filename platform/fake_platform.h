// An in-memory Windows for unit tests: registry, files with attributes and
// share locks, message boxes with scripted answers, started programs and a
// settable date. `ExitProcess` throws `FakeExit`, so a test can run code
// that ends the process and look at what happened before.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/platform.h"

namespace zelmora {

struct FakeExit {
  int code;
};

// The file operations of the fake that a test can make fail
// (`FakePlatform::fault`). Named by value, so a misspelt one does not
// compile.
enum class FakeOperation {
  kOpen,
  kOpenUncached,
  kRead,
  kWrite,
  kFlush,
  kDelete,
  kMove,
  kLink,
  kGetAttributes,
  kSetAttributes,
  kLength,
  kStamp,
  kFind,
  kLock,  // with the lock's name in place of a path
};

// "open", "open-uncached", "read", "write", "flush", "delete", "move",
// "link", "getattr", "setattr", "length", "stamp", "find", "lock".
const char* FakeOperationName(FakeOperation operation);

// What `FakePlatform::fault` holds: a function of the operation and its
// path, returning the error the operation fails with, 0 for none.
class FaultHook {
 public:
  using Hook =
      std::function<uint32_t(FakeOperation operation, const std::string& path)>;

  FaultHook() = default;
  FaultHook(std::nullptr_t) {}
  template <typename F, typename = std::enable_if_t<std::is_invocable_r_v<
                            uint32_t, F&, FakeOperation, const std::string&>>>
  FaultHook(F hook) : hook_(std::move(hook)) {}

  explicit operator bool() const { return static_cast<bool>(hook_); }
  uint32_t operator()(FakeOperation operation, const std::string& path) const {
    return hook_(operation, path);
  }

 private:
  Hook hook_;
};

// One world that is every concern at once, and the platform that bundles
// them: a test passes it wherever a `Platform&` is asked for.
class FakePlatform : public Locale,
                     public Registry,
                     public Files,
                     public ShellFiles,
                     public Desktop,
                     public Processes,
                     public Console,
                     public Clock,
                     public SystemFacts,
                     public Platform {
 public:
  struct MessageRecord {
    std::string text;
    std::string title;
    uint32_t flags;
  };
  struct StartRecord {
    std::string command_line;
    WindowMode mode;
    ProcessOutput output;
  };
  struct FileData {
    std::string bytes;
    uint32_t attributes = kAttrArchive;
    bool held_exclusively = false;  // by another process
    // Held open by another process for writing, letting others read and
    // write, as copy programs do: an open that keeps writers out fails.
    bool held_for_writing = false;
    // Held open by another process for reading, keeping writers out: an
    // open for writing fails.
    bool held_denying_writers = false;
    uint64_t last_write = 0;  // advances with every write
  };
  struct RegValue {
    std::string name;  // as first stored
    uint32_t type = kRegSz;
    std::string data;
  };

  FakePlatform();
  // Its bundle points into it.
  FakePlatform(const FakePlatform&) = delete;
  FakePlatform& operator=(const FakePlatform&) = delete;

  // --- set-up and inspection for tests ---
  // Paths are matched without regard to case and to doubled backslashes.
  void PutFile(const std::string& path, const std::string& bytes,
               uint32_t attributes = kAttrArchive);
  bool HasFile(const std::string& path) const;
  // Advances the file's last-write time, as a write by another process does.
  void Touch(const std::string& path);
  FileData* FindFile(const std::string& path);
  std::string FileBytes(const std::string& path) const;
  void AddDirectory(const std::string& path);
  // Key paths such as "HKEY_CURRENT_USER\SOFTWARE\ZAV\zelmora".
  void PutRegValue(const std::string& key_path, const std::string& name,
                   const std::string& data, uint32_t type = kRegSz);
  void PutRegKey(const std::string& key_path);
  bool HasRegValue(const std::string& key_path, const std::string& name) const;
  bool HasRegKey(const std::string& key_path) const;
  std::string RegData(const std::string& key_path,
                      const std::string& name) const;
  // Keys opened or created and not yet closed.
  size_t open_key_count() const { return open_keys_.size(); }

  // Called before each file operation (FakeOperation); a non-zero result
  // makes the operation fail with that error code. Tests also use it to see
  // the order of operations.
  FaultHook fault;
  // Called with the bytes each read returns, which it may change: a share
  // or a disk that hands out wrong bytes.
  std::function<void(const std::string& path, uint64_t offset, char* bytes,
                     size_t size)>
      on_read;
  // Replaces the built-in shell file operation when set.
  std::function<ShellOutcome(const ShellOperation&)> shell;
  // How the built-in shell copy delivers: at once (the default), or over
  // `ms` of the clock, as on a slow line: its worker is not done until
  // then, the new file fills at an even pace as the clock moves on, and
  // what arrives counts in TransferredBytes. With `sets_length_first` the
  // new file has its whole length from the start, as Windows' copy engine
  // may give it (Wine's copy writes in pieces). `stalls_at`: nothing after
  // that many bytes arrives and the copy never ends (the server went away
  // in the middle of it).
  struct CopyPace {
    uint32_t ms = 0;
    bool sets_length_first = false;
    uint64_t stalls_at = UINT64_MAX;
  };
  CopyPace copy_pace;
  // The bytes read and written so far (TransferredBytes): the files' reads
  // and writes and a paced copy's data.
  uint64_t transferred_bytes = 0;
  // Called as a file opened here is closed. A test makes the close of a
  // file on a share that went away hang (hang_this_work), as Windows' may;
  // Wine's closes never do.
  std::function<void(const std::string& path)> on_close;
  // Called as a program is started, once it is in `starts`.
  std::function<void(const std::string& command_line)> on_start;

  std::vector<MessageRecord> messages;
  std::deque<int> answers;  // pressed buttons, IDOK (1) when empty
  std::vector<StartRecord> starts;
  uint32_t start_error = 0;  // non-zero makes StartProcess fail
  int pending_event_rounds = 0;
  bool error_is_terminal = false;
  bool hard_links = true;  // false: the file system has none
  uint64_t slept_ms = 0;
  // Called after each Sleep with the total slept so far; tests let held
  // files go with it.
  std::function<void(uint64_t slept_ms)> on_sleep;
  uint64_t bytes_read = 0;
  // Work handed to StartWorker runs at once, inside the call, unless
  // `workers_hang`: then it never runs and never finishes, as work stuck
  // on a share that does not answer. `worker_waits` holds each wait asked.
  bool workers_hang = false;
  // Set during a worker's work (by a fault hook, say) to make that call one
  // that does not answer: the work has run, but its worker never reports
  // done, and each wait on it moves the clock on by the whole wait.
  bool hang_this_work = false;
  // Set (by a test's callback) when the share answers again: the worker of
  // a hung call then reports done.
  bool hung_work_ends = false;
  // Set during a worker's work to make that call one that answers after
  // this long: its worker reports done once waits on it have moved the
  // clock on by as much (a slow server).
  uint64_t this_work_takes_ms = 0;
  uint32_t worker_error = 0;  // non-zero makes StartWorker fail
  std::vector<uint32_t> worker_waits;
  // Names of the locks held, by this program or (put there by a test) by
  // another one.
  std::set<std::string> held_locks;
  // What GetFileKind answers for a path, before the files and folders.
  std::map<std::string, FileKind> kinds;

  // Standard input: a terminal or not, the lines typed there or given.
  bool input_is_terminal = false;
  std::deque<std::string> input_lines;
  std::vector<std::string> prompts;  // shown before hidden lines
  uint32_t random_error = 0;         // non-zero makes RandomBytes fail

  std::string system_directory = "C:\\WINDOWS\\system32";
  // "" for the system folder itself, as on 32-bit Windows.
  std::string programs_system_directory;
  AdminRights admin_rights = AdminRights::kHeld;
  std::string common_desktop = "C:\\Users\\Public\\Desktop";
  std::string temp_directory = "C:\\TEMP\\";
  std::string module_path = "C:\\Zelmora\\zelmora.exe";
  std::string command_arguments;
  Date today{2026, 12, 13};
  std::string computer_name = "PC-01";
  std::string user_name = "staff";
  LocalTime now{2026, 12, 13, 8, 15, 2, 0, 180};
  // The millisecond clock; each reading moves it on by `clock_step_ms`.
  uint64_t clock_ms = 5000;
  uint64_t clock_step_ms = 0;

  // --- Locale ---
  std::string FromAnsi(const std::string& ansi) override;
  std::string ToAnsi(const std::string& text) override;
  // Knows no code page.
  bool FromCodePage(uint32_t, const std::string&, std::string*) override {
    return false;
  }
  std::string NumberText(double number) override;
  std::string DateText(double ole_date) override;

  // --- Registry ---
  long RegOpenKey(RegKey root, const std::string& subkey, RegKey* key) override;
  long RegCreateKey(RegKey root, const std::string& subkey,
                    RegKey* key) override;
  long RegQueryValue(RegKey key, const std::string& name, std::string* data,
                     uint32_t* size) override;
  long RegSetValue(RegKey key, const std::string& name, uint32_t type,
                   const std::string& data) override;
  long RegDeleteValue(RegKey key, const std::string& name) override;
  long RegDeleteKey(RegKey key, const std::string& subkey) override;
  long RegCloseKey(RegKey key) override;

  // --- Files ---
  std::vector<FileEntry> FindFiles(const std::string& pattern) override;
  uint32_t GetAttributes(const std::string& path,
                         uint32_t* attributes) override;
  uint32_t SetAttributes(const std::string& path, uint32_t attributes) override;
  uint32_t FileLength(const std::string& path, uint64_t* length) override;
  uint32_t GetFileStamp(const std::string& path, FileStamp* stamp) override;
  std::unique_ptr<File> OpenFile(const std::string& path, FileAccess access,
                                 FileShare share, FileCreation creation,
                                 uint32_t* error) override;
  // A plain open for reading, with the hook's operation "open-uncached".
  std::unique_ptr<File> OpenUncached(const std::string& path, FileShare share,
                                     uint32_t* error) override;
  // Files and folders only; a test puts other kinds in `kinds`.
  uint32_t GetFileKind(const std::string& path, FileKind* kind) override;
  uint32_t CopyPermissions(const std::string&, File&) override { return 0; }
  uint32_t DeleteFile(const std::string& path) override;
  uint32_t MoveFile(const std::string& from, const std::string& to,
                    bool replace) override;
  // The second name gets a copy: nothing here writes a file in place after
  // linking it, so a copy behaves like a link.
  uint32_t CreateHardLink(const std::string& existing,
                          const std::string& link) override;
  // Through the hook's "write".
  uint32_t CreateFolder(const std::string& path) override;
  // Through the hook's "delete".
  uint32_t RemoveFolder(const std::string& path) override;
  // The same locks as TryLock's, named by the file's path.
  std::unique_ptr<Lock> LockFile(const std::string& path,
                                 uint32_t* error) override {
    return TryLock(path, error);
  }

  // --- ShellFiles ---
  ShellOutcome ShellFileOperation(const ShellOperation& op) override;
  uint32_t GetProfileString(const std::string& file, const std::string& section,
                            const std::string& key, const std::string& fallback,
                            uint32_t buffer_size, std::string* text) override;
  bool WriteProfileString(const std::string& file, const std::string& section,
                          const std::string& key,
                          const std::string& text) override;

  // --- Desktop ---
  int MessageBox(const std::string& text, const std::string& title,
                 uint32_t flags) override;
  void ProcessPendingEvents() override { ++pending_event_rounds; }
  // A shortcut is a file here, written and read through the hook's "write"
  // and "open": the word "shortcut", its target and its folder, one a line.
  uint32_t ReadShortcut(const std::string& path, Shortcut* shortcut) override;
  uint32_t WriteShortcut(const std::string& path,
                         const Shortcut& shortcut) override;

  // --- Processes ---
  std::unique_ptr<Process> StartProcess(const std::string& command_line,
                                        WindowMode mode, ProcessOutput output,
                                        uint32_t* error) override;
  [[noreturn]] void ExitProcess(int code) override;
  std::unique_ptr<Lock> TryLock(const std::string& name,
                                uint32_t* error) override;
  std::string ModulePath() override { return module_path; }
  std::string CommandArguments() override { return command_arguments; }
  uint64_t TransferredBytes() override;

  // --- Console ---
  bool ErrorIsTerminal() override { return error_is_terminal; }
  bool InputIsTerminal() override { return input_is_terminal; }
  bool ReadHiddenLine(const std::string& prompt, std::string* line) override;
  bool ReadInputLine(std::string* line) override;

  // --- Clock ---
  Date Today() override { return today; }
  LocalTime Now() override { return now; }
  uint64_t Milliseconds() override {
    const uint64_t reading = clock_ms;
    clock_ms += clock_step_ms;
    return reading;
  }
  void Sleep(uint32_t milliseconds) override;
  std::unique_ptr<Worker> StartWorker(std::function<void()> work,
                                      uint32_t* error) override;

  // --- SystemFacts ---
  std::string SystemDirectory() override { return system_directory; }
  std::string ProgramsSystemDirectory() override {
    return programs_system_directory.empty() ? system_directory
                                             : programs_system_directory;
  }
  std::string TempDirectory() override { return temp_directory; }
  std::string CommonDesktopDirectory() override { return common_desktop; }
  std::string ComputerName() override { return computer_name; }
  std::string WindowsUserName() override { return user_name; }
  AdminRights AdministratorRights() override { return admin_rights; }
  // Bytes of a fixed sequence that differs from call to call.
  uint32_t RandomBytes(void* buffer, size_t size) override;

  // Brings a paced copy under way up to the clock's time (copy_pace).
  void CopyArrives();

 private:
  struct RegKeyData {
    std::map<std::string, RegValue> values;  // by upper-case name
  };
  static std::string NormalPath(const std::string& path);
  static std::string Parent(const std::string& normal_path);
  std::string KeyPathOf(RegKey root, const std::string& subkey) const;
  uint32_t Fault(FakeOperation operation, const std::string& path);

  // A paced copy that has not ended: where it writes, what, from when.
  struct CopyUnderWay {
    std::string to;
    std::string bytes;
    uint64_t began_ms = 0;
    uint64_t arrived = 0;
  };
  std::optional<CopyUnderWay> copy_under_way_;
  std::map<std::string, FileData> files_;   // by normal path
  std::set<std::string> directories_;       // by normal path
  std::map<std::string, RegKeyData> keys_;  // by upper-case key path
  std::map<RegKey, std::string> open_keys_;
  RegKey next_key_ = 0x1000;
  uint64_t write_clock_ = 0;
  uint32_t random_state_ = 0x2545F491;
  std::map<std::string,
           std::map<std::string, std::map<std::string, std::string>>>
      profiles_;
};

}  // namespace zelmora
