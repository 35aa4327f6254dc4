// The Win32 platform: each method makes the system call and nothing more.
// ANSI entry points as the program has always used them; message boxes go
// through the Unicode entry point so Arabic reads right whatever the ANSI
// code page.
#include <windows.h>
// windows.h first: the headers below depend on it.
#include <objidl.h>
#include <oleauto.h>
#include <process.h>
#include <shellapi.h>
#include <shlobj.h>

// The platform's method names are also Win32 macros.
#undef MessageBox
#undef DeleteFile
#undef MoveFile
#undef CreateHardLink
#undef GetProfileString
#undef RegOpenKey
#undef RegCreateKey
#undef RegQueryValue
#undef RegSetValue
#undef RegDeleteValue
#undef RegDeleteKey

#include "common/command_line.h"
#include "common/text.h"
#include "platform/system_platform.h"

namespace zelmora {
namespace {

// Setting up the window system costs a start noticeable time, and the
// launcher needs it only for message boxes, the shell's copy and after Access
// has started. So user32, shell32 and oleaut32 are loaded at their first use
// instead of with the program.
template <typename Function>
Function Entry(const char* library, const char* name) {
  HMODULE module = LoadLibraryA(library);
  if (!module) return nullptr;
  return reinterpret_cast<Function>(
      reinterpret_cast<void*>(GetProcAddress(module, name)));
}

#define ZELMORA_ENTRY(library, name) \
  static const auto name = Entry<decltype(&::name)>(library, #name)

HKEY ToHkey(RegKey key) {
  return reinterpret_cast<HKEY>(
      static_cast<ULONG_PTR>(static_cast<LONG_PTR>(static_cast<int32_t>(key))));
}

std::wstring Wide(const std::string& text) {
  const std::u16string wide = Utf8ToUtf16(text);
  return std::wstring(wide.begin(), wide.end());
}

std::string TextBefore(const char* buffer, size_t size) {
  size_t n = 0;
  while (n < size && buffer[n] != '\0') ++n;
  return std::string(buffer, n);
}

std::string TakeBstr(BSTR text) {
  ZELMORA_ENTRY("oleaut32.dll", SysStringLen);
  ZELMORA_ENTRY("oleaut32.dll", SysFreeString);
  if (!SysStringLen || !SysFreeString) return "";
  const std::u16string wide(reinterpret_cast<const char16_t*>(text),
                            SysStringLen(text));
  SysFreeString(text);
  return Utf16ToUtf8(wide);
}

// The shell's shortcut object and the interfaces it is saved and loaded
// through, spelled here so that no import library is needed for them.
constexpr GUID kShellLinkClass = {
    0x00021401, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
constexpr GUID kShellLinkWInterface = {
    0x000214F9, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
constexpr GUID kPersistFileInterface = {
    0x0000010B, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

// Win32 errors come back as themselves; other failures as the HRESULT.
uint32_t FromHresult(HRESULT result) {
  if (SUCCEEDED(result)) return 0;
  return HRESULT_FACILITY(result) == FACILITY_WIN32
             ? static_cast<uint32_t>(HRESULT_CODE(result))
             : static_cast<uint32_t>(result);
}

// The shell's shortcut object on this thread, for as long as it lives.
// COM and the shell are loaded for it alone: the launcher never makes one.
class ShellLink {
 public:
  ShellLink() {
    ZELMORA_ENTRY("ole32.dll", CoInitializeEx);
    ZELMORA_ENTRY("ole32.dll", CoCreateInstance);
    if (!CoInitializeEx || !CoCreateInstance) {
      result_ = HRESULT_FROM_WIN32(ERROR_PROC_NOT_FOUND);
      return;
    }
    const HRESULT started = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    initialized_ = SUCCEEDED(started);
    result_ = CoCreateInstance(kShellLinkClass, nullptr, CLSCTX_INPROC_SERVER,
                               kShellLinkWInterface,
                               reinterpret_cast<void**>(&link_));
    if (SUCCEEDED(result_)) {
      result_ = link_->QueryInterface(kPersistFileInterface,
                                      reinterpret_cast<void**>(&file_));
    }
  }
  ~ShellLink() {
    if (file_) file_->Release();
    if (link_) link_->Release();
    ZELMORA_ENTRY("ole32.dll", CoUninitialize);
    if (initialized_ && CoUninitialize) CoUninitialize();
  }
  ShellLink(const ShellLink&) = delete;
  ShellLink& operator=(const ShellLink&) = delete;

  HRESULT result() const { return result_; }
  IShellLinkW* link() { return link_; }
  IPersistFile* file() { return file_; }

 private:
  bool initialized_ = false;
  HRESULT result_ = E_FAIL;
  IShellLinkW* link_ = nullptr;
  IPersistFile* file_ = nullptr;
};

class Win32File : public File {
 public:
  explicit Win32File(HANDLE handle) : handle_(handle) {}
  ~Win32File() override { CloseHandle(handle_); }

  uint32_t ReadAt(uint64_t offset, void* buffer, size_t size,
                  size_t* got) override {
    *got = 0;
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD read = 0;
    if (!ReadFile(handle_, buffer, static_cast<DWORD>(size), &read, &at)) {
      const DWORD error = GetLastError();
      if (error != ERROR_HANDLE_EOF) return error;
    }
    *got = read;
    return 0;
  }

  uint32_t WriteAt(uint64_t offset, const void* data, size_t size) override {
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD written = 0;
    if (!WriteFile(handle_, data, static_cast<DWORD>(size), &written, &at)) {
      return GetLastError();
    }
    return written == size ? 0 : ERROR_WRITE_FAULT;
  }

  uint32_t Size(uint64_t* size) override {
    LARGE_INTEGER length;
    if (!GetFileSizeEx(handle_, &length)) return GetLastError();
    *size = static_cast<uint64_t>(length.QuadPart);
    return 0;
  }

  uint32_t Flush() override {
    return FlushFileBuffers(handle_) ? 0 : GetLastError();
  }

 private:
  HANDLE handle_;
};

class Win32Process : public Process {
 public:
  explicit Win32Process(HANDLE handle) : handle_(handle) {}
  ~Win32Process() override { CloseHandle(handle_); }
  bool WaitEnded(uint32_t milliseconds) override {
    return WaitForSingleObject(handle_, milliseconds) == WAIT_OBJECT_0;
  }
  void Terminate() override { TerminateProcess(handle_, 1); }

 private:
  HANDLE handle_;
};

class Win32Lock : public Lock {
 public:
  explicit Win32Lock(HANDLE mutex) : mutex_(mutex) {}
  ~Win32Lock() override {
    ReleaseMutex(mutex_);
    CloseHandle(mutex_);
  }

 private:
  HANDLE mutex_;
};

// A lock held by keeping a file open with no sharing.
class Win32FileLock : public Lock {
 public:
  explicit Win32FileLock(HANDLE file) : file_(file) {}
  ~Win32FileLock() override { CloseHandle(file_); }

 private:
  HANDLE file_;
};

// CreateFileA kept to regular files on a disk: a device, a pipe, a folder
// or (opened with FILE_FLAG_OPEN_REPARSE_POINT) a link is closed again and
// refused.
HANDLE OpenDiskFile(const std::string& ansi_path, DWORD desired, DWORD sharing,
                    DWORD disposition, DWORD flags, uint32_t* error) {
  HANDLE handle = CreateFileA(ansi_path.c_str(), desired, sharing, nullptr,
                              disposition, flags, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    *error = GetLastError();
    return handle;
  }
  BY_HANDLE_FILE_INFORMATION information;
  const bool regular =
      GetFileType(handle) == FILE_TYPE_DISK &&
      GetFileInformationByHandle(handle, &information) &&
      !(information.dwFileAttributes &
        (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT));
  if (!regular) {
    CloseHandle(handle);
    *error = kErrorNotAFile;
    return INVALID_HANDLE_VALUE;
  }
  *error = 0;
  return handle;
}

DWORD Sharing(FileShare share) {
  return share == FileShare::kNone   ? 0
         : share == FileShare::kRead ? FILE_SHARE_READ
                                     : FILE_SHARE_READ | FILE_SHARE_WRITE;
}

// Threads are kept for the next piece of work, and handing work over and
// back goes through a slim lock and condition variables: under Wine
// starting a thread costs about half a millisecond and each event call is a
// round trip to the wineserver, while these wait in the process itself; a
// start hands a dozen calls on the share to threads to bound their wait.
SRWLOCK pool_lock = SRWLOCK_INIT;

// Work handed to a thread of the pool, shared by the thread and whoever
// waits for it: a wait given up on leaves the thread something to mark.
// Guarded by `pool_lock`.
struct PooledWork {
  std::function<void()> work;
  bool done = false;
  CONDITION_VARIABLE finished = CONDITION_VARIABLE_INIT;
};

// A thread of the pool: it sleeps until it is handed work, runs it and goes
// back to the idle list. Never freed: a thread whose work is stuck in the
// system keeps it for as long as the process lives. Guarded by `pool_lock`.
struct PoolThread {
  std::shared_ptr<PooledWork> work;
  CONDITION_VARIABLE wake = CONDITION_VARIABLE_INIT;
};

std::vector<PoolThread*>& IdleThreads() {
  // Never destroyed: threads of the pool may still run while the process
  // ends.
  static auto* idle = new std::vector<PoolThread*>;
  return *idle;
}

unsigned __stdcall RunPoolThread(void* argument) {
  PoolThread* self = static_cast<PoolThread*>(argument);
  AcquireSRWLockExclusive(&pool_lock);
  for (;;) {
    while (!self->work) {
      SleepConditionVariableSRW(&self->wake, &pool_lock, INFINITE, 0);
    }
    std::shared_ptr<PooledWork> work = std::move(self->work);
    ReleaseSRWLockExclusive(&pool_lock);
    try {
      work->work();
    } catch (...) {
    }
    // What the work held goes before anybody learns that it is done.
    work->work = nullptr;
    AcquireSRWLockExclusive(&pool_lock);
    work->done = true;
    WakeAllConditionVariable(&work->finished);
    work.reset();
    IdleThreads().push_back(self);
  }
}

class Win32Worker : public Worker {
 public:
  explicit Win32Worker(std::shared_ptr<PooledWork> work)
      : work_(std::move(work)) {}
  bool WaitDone(uint32_t milliseconds) override {
    const DWORD began = GetTickCount();
    AcquireSRWLockExclusive(&pool_lock);
    while (!work_->done) {
      // A wake-up may come early, or for nothing: the wait is measured.
      const DWORD waited = GetTickCount() - began;
      if (milliseconds != INFINITE && waited >= milliseconds) break;
      const DWORD left =
          milliseconds == INFINITE ? INFINITE : milliseconds - waited;
      SleepConditionVariableSRW(&work_->finished, &pool_lock, left, 0);
    }
    const bool done = work_->done;
    ReleaseSRWLockExclusive(&pool_lock);
    return done;
  }

 private:
  std::shared_ptr<PooledWork> work_;
};

class Win32Platform : public Platform {
 public:
  std::string FromAnsi(const std::string& ansi) override {
    if (ansi.empty()) return "";
    const int n = MultiByteToWideChar(
        CP_ACP, 0, ansi.data(), static_cast<int>(ansi.size()), nullptr, 0);
    std::u16string wide(static_cast<size_t>(n), u'\0');
    MultiByteToWideChar(CP_ACP, 0, ansi.data(), static_cast<int>(ansi.size()),
                        reinterpret_cast<wchar_t*>(&wide[0]), n);
    return Utf16ToUtf8(wide);
  }
  bool FromCodePage(uint32_t code_page, const std::string& bytes,
                    std::string* text) override {
    if (!IsValidCodePage(code_page)) return false;
    text->clear();
    if (bytes.empty()) return true;
    const int n = MultiByteToWideChar(
        code_page, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
    if (n <= 0) return false;
    std::u16string wide(static_cast<size_t>(n), u'\0');
    MultiByteToWideChar(code_page, 0, bytes.data(),
                        static_cast<int>(bytes.size()),
                        reinterpret_cast<wchar_t*>(&wide[0]), n);
    *text = Utf16ToUtf8(wide);
    return true;
  }
  std::string ToAnsi(const std::string& text) override {
    if (text.empty()) return "";
    const std::wstring wide = Wide(text);
    const int n = WideCharToMultiByte(CP_ACP, 0, wide.data(),
                                      static_cast<int>(wide.size()), nullptr, 0,
                                      nullptr, nullptr);
    std::string ansi(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_ACP, 0, wide.data(), static_cast<int>(wide.size()),
                        &ansi[0], n, nullptr, nullptr);
    return ansi;
  }

  long RegOpenKey(RegKey root, const std::string& subkey,
                  RegKey* key) override {
    HKEY opened = nullptr;
    const LONG status =
        RegOpenKeyA(ToHkey(root), ToAnsi(subkey).c_str(), &opened);
    *key = static_cast<RegKey>(reinterpret_cast<ULONG_PTR>(opened));
    return status;
  }
  long RegCreateKey(RegKey root, const std::string& subkey,
                    RegKey* key) override {
    HKEY created = nullptr;
    const LONG status =
        RegCreateKeyA(ToHkey(root), ToAnsi(subkey).c_str(), &created);
    *key = static_cast<RegKey>(reinterpret_cast<ULONG_PTR>(created));
    return status;
  }
  long RegQueryValue(RegKey key, const std::string& name, std::string* data,
                     uint32_t* size) override {
    DWORD length = data ? *size : 0;
    const LONG status = RegQueryValueExA(
        ToHkey(key), ToAnsi(name).c_str(), nullptr, nullptr,
        data && !data->empty() ? reinterpret_cast<BYTE*>(&(*data)[0]) : nullptr,
        &length);
    *size = length;
    return status;
  }
  long RegSetValue(RegKey key, const std::string& name, uint32_t type,
                   const std::string& data) override {
    return RegSetValueExA(ToHkey(key), ToAnsi(name).c_str(), 0, type,
                          reinterpret_cast<const BYTE*>(data.data()),
                          static_cast<DWORD>(data.size()));
  }
  long RegDeleteValue(RegKey key, const std::string& name) override {
    return RegDeleteValueA(ToHkey(key), ToAnsi(name).c_str());
  }
  long RegDeleteKey(RegKey key, const std::string& subkey) override {
    return RegDeleteKeyA(ToHkey(key), ToAnsi(subkey).c_str());
  }
  long RegCloseKey(RegKey key) override { return ::RegCloseKey(ToHkey(key)); }

  std::string SystemDirectory() override {
    char buffer[255] = {};
    GetSystemDirectoryA(buffer, sizeof buffer);
    return FromAnsi(TextBefore(buffer, sizeof buffer));
  }
  std::string TempDirectory() override {
    char buffer[255] = {};
    GetTempPathA(sizeof buffer, buffer);
    return FromAnsi(TextBefore(buffer, sizeof buffer));
  }
  std::string ModulePath() override {
    char buffer[MAX_PATH + 1] = {};
    GetModuleFileNameA(nullptr, buffer, MAX_PATH);
    return FromAnsi(TextBefore(buffer, sizeof buffer));
  }
  std::string CommandArguments() override {
    return FromAnsi(ArgumentsAfterProgramName(GetCommandLineA()));
  }
  Date Today() override {
    SYSTEMTIME now;
    GetLocalTime(&now);
    return Date{now.wYear, now.wMonth, now.wDay};
  }

  std::string NumberText(double number) override {
    ZELMORA_ENTRY("oleaut32.dll", VarBstrFromR8);
    BSTR text = nullptr;
    if (!VarBstrFromR8 ||
        FAILED(VarBstrFromR8(number, LOCALE_USER_DEFAULT, 0, &text)))
      return "";
    return TakeBstr(text);
  }
  std::string DateText(double ole_date) override {
    ZELMORA_ENTRY("oleaut32.dll", VarBstrFromDate);
    BSTR text = nullptr;
    if (!VarBstrFromDate ||
        FAILED(VarBstrFromDate(ole_date, LOCALE_USER_DEFAULT, 0, &text))) {
      return "";
    }
    return TakeBstr(text);
  }

  std::vector<FileEntry> FindFiles(const std::string& pattern) override {
    std::vector<FileEntry> entries;
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA(ToAnsi(pattern).c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return entries;
    do {
      entries.push_back({FromAnsi(found.cFileName), found.dwFileAttributes});
    } while (FindNextFileA(search, &found));
    FindClose(search);
    return entries;
  }
  uint32_t GetAttributes(const std::string& path,
                         uint32_t* attributes) override {
    const DWORD got = GetFileAttributesA(ToAnsi(path).c_str());
    if (got == INVALID_FILE_ATTRIBUTES) return GetLastError();
    *attributes = got;
    return 0;
  }
  uint32_t SetAttributes(const std::string& path,
                         uint32_t attributes) override {
    return SetFileAttributesA(ToAnsi(path).c_str(), attributes)
               ? 0
               : GetLastError();
  }
  uint32_t FileLength(const std::string& path, uint64_t* length) override {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExA(ToAnsi(path).c_str(), GetFileExInfoStandard,
                              &data)) {
      return GetLastError();
    }
    *length =
        (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    return 0;
  }
  uint32_t GetFileStamp(const std::string& path, FileStamp* stamp) override {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExA(ToAnsi(path).c_str(), GetFileExInfoStandard,
                              &data)) {
      return GetLastError();
    }
    stamp->length =
        (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    stamp->last_write =
        (static_cast<uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32) |
        data.ftLastWriteTime.dwLowDateTime;
    return 0;
  }
  std::unique_ptr<File> OpenFile(const std::string& path, FileAccess access,
                                 FileShare share, FileCreation creation,
                                 uint32_t* error) override {
    const DWORD desired = access == FileAccess::kRead
                              ? GENERIC_READ
                              : GENERIC_READ | GENERIC_WRITE;
    const DWORD disposition =
        creation == FileCreation::kOpenExisting ? OPEN_EXISTING
        : creation == FileCreation::kCreateNew  ? CREATE_NEW
                                                : CREATE_ALWAYS;
    // Written, a link at the name is opened itself, and refused.
    const DWORD flags =
        FILE_ATTRIBUTE_NORMAL |
        (access == FileAccess::kRead ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
    HANDLE handle = OpenDiskFile(ToAnsi(path), desired, Sharing(share),
                                 disposition, flags, error);
    if (handle == INVALID_HANDLE_VALUE) return nullptr;
    return std::make_unique<Win32File>(handle);
  }
  uint32_t GetFileKind(const std::string& path, FileKind* kind) override {
    const std::string ansi = ToAnsi(path);
    const DWORD attributes = GetFileAttributesA(ansi.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return GetLastError();
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
      *kind = FileKind::kLink;
      return 0;
    }
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
      *kind = FileKind::kFolder;
      return 0;
    }
    *kind = FileKind::kFile;
    // Devices ("NUL", "COM1") and pipes answer to attributes too.
    HANDLE handle = CreateFileA(
        ansi.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
        nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
      const DWORD type = GetFileType(handle);
      *kind = type == FILE_TYPE_CHAR   ? FileKind::kDevice
              : type == FILE_TYPE_PIPE ? FileKind::kPipe
                                       : FileKind::kFile;
      CloseHandle(handle);
    }
    return 0;
  }
  uint32_t CopyPermissions(const std::string&, File&) override { return 0; }
  uint32_t DeleteFile(const std::string& path) override {
    return DeleteFileA(ToAnsi(path).c_str()) ? 0 : GetLastError();
  }
  uint32_t MoveFile(const std::string& from, const std::string& to,
                    bool replace) override {
    const DWORD flags =
        replace ? MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH : 0;
    return MoveFileExA(ToAnsi(from).c_str(), ToAnsi(to).c_str(), flags)
               ? 0
               : GetLastError();
  }
  uint32_t CreateHardLink(const std::string& existing,
                          const std::string& link) override {
    return CreateHardLinkA(ToAnsi(link).c_str(), ToAnsi(existing).c_str(),
                           nullptr)
               ? 0
               : GetLastError();
  }

  std::unique_ptr<Lock> TryLock(const std::string& name,
                                uint32_t* error) override {
    HANDLE mutex = CreateMutexA(nullptr, FALSE, ToAnsi(name).c_str());
    if (mutex == nullptr) {
      *error = GetLastError();
      return nullptr;
    }
    // An abandoned mutex is one whose holder ended without releasing it:
    // ours now.
    const DWORD waited = WaitForSingleObject(mutex, 0);
    if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED) {
      *error = waited == WAIT_TIMEOUT ? ERROR_LOCK_VIOLATION : GetLastError();
      CloseHandle(mutex);
      return nullptr;
    }
    *error = 0;
    return std::make_unique<Win32Lock>(mutex);
  }

  std::unique_ptr<Lock> LockFile(const std::string& path,
                                 uint32_t* error) override {
    HANDLE file = OpenDiskFile(
        ToAnsi(path), GENERIC_READ | GENERIC_WRITE, 0, OPEN_ALWAYS,
        FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, error);
    if (file == INVALID_HANDLE_VALUE) return nullptr;
    // No sharing keeps other Windows programs out; the lock of the first
    // byte keeps out the tool on the file server too, where Samba (or
    // Wine) maps it to the server's own locks.
    OVERLAPPED first_byte{};
    if (!LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY,
                    0, 1, 0, &first_byte)) {
      *error = GetLastError();
      CloseHandle(file);
      return nullptr;
    }
    return std::make_unique<Win32FileLock>(file);
  }

  std::unique_ptr<Worker> StartWorker(std::function<void()> work,
                                      uint32_t* error) override {
    auto pooled = std::make_shared<PooledWork>();
    pooled->work = std::move(work);
    AcquireSRWLockExclusive(&pool_lock);
    std::vector<PoolThread*>& idle = IdleThreads();
    PoolThread* thread = nullptr;
    if (!idle.empty()) {
      thread = idle.back();
      idle.pop_back();
      thread->work = pooled;
      WakeConditionVariable(&thread->wake);
    }
    ReleaseSRWLockExclusive(&pool_lock);
    if (!thread) {
      auto fresh = std::make_unique<PoolThread>();
      // Before the thread runs: it looks for its work at once.
      fresh->work = pooled;
      // _beginthreadex rather than CreateThread: the C runtime's
      // per-thread data is set up and released with the thread.
      const uintptr_t handle =
          _beginthreadex(nullptr, 0, RunPoolThread, fresh.get(), 0, nullptr);
      if (handle == 0) {
        *error = GetLastError();
        return nullptr;
      }
      CloseHandle(reinterpret_cast<HANDLE>(handle));
      fresh.release();
    }
    *error = 0;
    return std::make_unique<Win32Worker>(std::move(pooled));
  }

  ShellOutcome ShellFileOperation(const ShellOperation& op) override {
    // Both paths end in two NULs, as the shell requires.
    std::string from = ToAnsi(op.from);
    from.append(2, '\0');
    std::string to = ToAnsi(op.to);
    to.append(2, '\0');
    SHFILEOPSTRUCTA record{};
    record.hwnd = nullptr;
    record.wFunc = op.function;
    record.pFrom = from.c_str();
    record.pTo = op.has_to ? to.c_str() : nullptr;
    record.fFlags = op.flags;
    ZELMORA_ENTRY("shell32.dll", SHFileOperationA);
    if (!SHFileOperationA) return {static_cast<int>(GetLastError()), false};
    const int result = SHFileOperationA(&record);
    return {result, record.fAnyOperationsAborted != FALSE};
  }
  uint32_t GetProfileString(const std::string& file, const std::string& section,
                            const std::string& key, const std::string& fallback,
                            uint32_t buffer_size, std::string* text) override {
    std::string buffer(buffer_size, '\0');
    const DWORD count = GetPrivateProfileStringA(
        ToAnsi(section).c_str(), ToAnsi(key).c_str(), ToAnsi(fallback).c_str(),
        buffer_size ? &buffer[0] : nullptr, buffer_size, ToAnsi(file).c_str());
    *text = FromAnsi(TextBefore(buffer.data(), buffer.size()));
    return count;
  }
  bool WriteProfileString(const std::string& file, const std::string& section,
                          const std::string& key,
                          const std::string& text) override {
    return WritePrivateProfileStringA(ToAnsi(section).c_str(),
                                      ToAnsi(key).c_str(), ToAnsi(text).c_str(),
                                      ToAnsi(file).c_str()) != FALSE;
  }

  int MessageBox(const std::string& text, const std::string& title,
                 uint32_t flags) override {
    ZELMORA_ENTRY("user32.dll", MessageBoxW);
    if (!MessageBoxW) return 0;
    return MessageBoxW(nullptr, Wide(text).c_str(), Wide(title).c_str(), flags);
  }
  std::unique_ptr<Process> StartProcess(const std::string& command_line,
                                        WindowMode mode, ProcessOutput output,
                                        uint32_t* error) override {
    std::string line = ToAnsi(command_line);
    line.push_back('\0');
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow =
        mode == WindowMode::kNormalFocus ? SW_SHOWNORMAL : SW_SHOWMINIMIZED;
    const DWORD flags =
        output == ProcessOutput::kDiscarded ? DETACHED_PROCESS : 0;
    PROCESS_INFORMATION started{};
    if (!CreateProcessA(nullptr, &line[0], nullptr, nullptr, FALSE, flags,
                        nullptr, nullptr, &startup, &started)) {
      *error = GetLastError();
      return nullptr;
    }
    *error = 0;
    CloseHandle(started.hThread);
    return std::make_unique<Win32Process>(started.hProcess);
  }
  void ProcessPendingEvents() override {
    // A process that never loaded the window system has no message queue,
    // so nothing can be pending; loading it now would only slow the start
    // of the program just launched.
    if (!GetModuleHandleA("user32.dll")) return;
    ZELMORA_ENTRY("user32.dll", PeekMessageW);
    ZELMORA_ENTRY("user32.dll", TranslateMessage);
    ZELMORA_ENTRY("user32.dll", DispatchMessageW);
    if (!PeekMessageW || !TranslateMessage || !DispatchMessageW) return;
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
  }
  [[noreturn]] void ExitProcess(int code) override {
    ::ExitProcess(static_cast<UINT>(code));
  }

  // A console, not merely a character device: NUL is one too, and a bar
  // drawn into it costs a publish a quarter of a second under Wine.
  bool ErrorIsTerminal() override {
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode) != FALSE;
  }
  void Sleep(uint32_t milliseconds) override { ::Sleep(milliseconds); }

  // The Unicode entry points: a name the ANSI code page cannot hold would
  // come back with question marks.
  std::string ComputerName() override {
    wchar_t buffer[256] = {};
    DWORD size = 256;
    if (!GetComputerNameW(buffer, &size)) return "";
    return Utf16ToUtf8(std::u16string(buffer, buffer + size));
  }
  std::string WindowsUserName() override {
    wchar_t buffer[257] = {};
    DWORD size = 257;
    if (!GetUserNameW(buffer, &size) || size == 0) return "";
    // The size counts the terminating NUL.
    return Utf16ToUtf8(std::u16string(buffer, buffer + size - 1));
  }
  LocalTime Now() override {
    // One reading of the clock, converted: the local time and its offset
    // always belong together.
    FILETIME utc;
    FILETIME local;
    GetSystemTimeAsFileTime(&utc);
    SYSTEMTIME shown{};
    if (!FileTimeToLocalFileTime(&utc, &local)) local = utc;
    FileTimeToSystemTime(&local, &shown);
    const auto ticks = [](const FILETIME& time) {
      return static_cast<int64_t>(
          (static_cast<uint64_t>(time.dwHighDateTime) << 32) |
          time.dwLowDateTime);
    };
    constexpr int64_t kTicksPerMinute = 600000000;
    const int64_t offset = ticks(local) - ticks(utc);
    LocalTime now;
    now.year = shown.wYear;
    now.month = shown.wMonth;
    now.day = shown.wDay;
    now.hour = shown.wHour;
    now.minute = shown.wMinute;
    now.second = shown.wSecond;
    now.millisecond = shown.wMilliseconds;
    now.utc_offset_minutes = static_cast<int>(
        (offset + (offset >= 0 ? 1 : -1) * kTicksPerMinute / 2) /
        kTicksPerMinute);
    return now;
  }
  uint64_t Milliseconds() override {
    static const int64_t frequency = [] {
      LARGE_INTEGER f;
      return QueryPerformanceFrequency(&f) && f.QuadPart > 0 ? f.QuadPart
                                                             : int64_t{1000};
    }();
    LARGE_INTEGER count;
    QueryPerformanceCounter(&count);
    return static_cast<uint64_t>(count.QuadPart / frequency * 1000 +
                                 count.QuadPart % frequency * 1000 / frequency);
  }

  std::unique_ptr<File> OpenUncached(const std::string& path, FileShare share,
                                     uint32_t* error) override {
    HANDLE handle = OpenDiskFile(ToAnsi(path), GENERIC_READ, Sharing(share),
                                 OPEN_EXISTING, FILE_FLAG_NO_BUFFERING, error);
    if (handle == INVALID_HANDLE_VALUE) return nullptr;
    return std::make_unique<Win32File>(handle);
  }

  std::string ProgramsSystemDirectory() override {
    // Only 64-bit Windows has the entry, and answers where it sends the
    // system folder of 32-bit programs.
    using Wow64Directory = UINT(WINAPI*)(LPSTR, UINT);
    static const auto wow64_directory =
        Entry<Wow64Directory>("kernel32.dll", "GetSystemWow64DirectoryA");
    char buffer[MAX_PATH + 1] = {};
    if (wow64_directory) {
      const UINT length = wow64_directory(buffer, MAX_PATH);
      if (length > 0 && length < MAX_PATH) {
        return FromAnsi(std::string(buffer, length));
      }
    }
    return SystemDirectory();
  }
  AdminRights AdministratorRights() override {
    SID_IDENTIFIER_AUTHORITY authority = SECURITY_NT_AUTHORITY;
    PSID administrators = nullptr;
    BOOL member = FALSE;
    if (AllocateAndInitializeSid(&authority, 2, SECURITY_BUILTIN_DOMAIN_RID,
                                 DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0, 0, 0, 0,
                                 &administrators)) {
      // A filtered token holds the group for denying only: not a member.
      if (!CheckTokenMembership(nullptr, administrators, &member)) {
        member = FALSE;
      }
      FreeSid(administrators);
    }
    if (member) return AdminRights::kHeld;
    return LOBYTE(LOWORD(GetVersion())) >= 6 ? AdminRights::kNotElevated
                                             : AdminRights::kLacking;
  }
  uint32_t CreateFolder(const std::string& path) override {
    return CreateDirectoryA(ToAnsi(path).c_str(), nullptr) ? 0 : GetLastError();
  }
  std::string CommonDesktopDirectory() override {
    using FolderPath = HRESULT(WINAPI*)(HWND, int, HANDLE, DWORD, LPWSTR);
    static const auto folder_path =
        Entry<FolderPath>("shell32.dll", "SHGetFolderPathW");
    wchar_t buffer[MAX_PATH + 1] = {};
    if (!folder_path ||
        FAILED(folder_path(nullptr, CSIDL_COMMON_DESKTOPDIRECTORY, nullptr, 0,
                           buffer))) {
      return "";
    }
    return Utf16ToUtf8(reinterpret_cast<const char16_t*>(buffer));
  }
  uint32_t ReadShortcut(const std::string& path, Shortcut* shortcut) override {
    ShellLink shell;
    HRESULT result = shell.result();
    if (SUCCEEDED(result)) {
      result = shell.file()->Load(Wide(path).c_str(), STGM_READ);
    }
    wchar_t target[MAX_PATH + 1] = {};
    wchar_t folder[MAX_PATH + 1] = {};
    if (SUCCEEDED(result)) {
      result = shell.link()->GetPath(target, MAX_PATH, nullptr, SLGP_RAWPATH);
    }
    if (SUCCEEDED(result)) {
      result = shell.link()->GetWorkingDirectory(folder, MAX_PATH);
    }
    if (FAILED(result)) return FromHresult(result);
    shortcut->target = Utf16ToUtf8(reinterpret_cast<const char16_t*>(target));
    shortcut->working_folder =
        Utf16ToUtf8(reinterpret_cast<const char16_t*>(folder));
    return 0;
  }
  uint32_t WriteShortcut(const std::string& path,
                         const Shortcut& shortcut) override {
    ShellLink shell;
    HRESULT result = shell.result();
    if (SUCCEEDED(result)) {
      result = shell.link()->SetPath(Wide(shortcut.target).c_str());
    }
    if (SUCCEEDED(result)) {
      result = shell.link()->SetWorkingDirectory(
          Wide(shortcut.working_folder).c_str());
    }
    if (SUCCEEDED(result)) {
      result = shell.file()->Save(Wide(path).c_str(), TRUE);
    }
    return FromHresult(result);
  }

  uint32_t RandomBytes(void* buffer, size_t size) override {
    // RtlGenRandom, the source CryptGenRandom draws from; advapi32 is loaded
    // already (the registry), so this costs no library of its own.
    using GenRandom = BOOLEAN(WINAPI*)(PVOID, ULONG);
    static const auto gen_random =
        Entry<GenRandom>("advapi32.dll", "SystemFunction036");
    if (!gen_random) return ERROR_PROC_NOT_FOUND;
    return gen_random(buffer, static_cast<ULONG>(size)) ? 0 : ERROR_GEN_FAILURE;
  }
  bool InputIsTerminal() override {
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode) != FALSE;
  }
  bool ReadHiddenLine(const std::string& prompt, std::string* line) override {
    HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    DWORD shown = 0;
    if (!GetConsoleMode(input, &shown)) return false;
    // No echo, from before the prompt shows; Ctrl+C arrives as a character,
    // so the console gets its echo back whatever the typist does. Enter then
    // gives CR alone.
    SetConsoleMode(input, (shown | ENABLE_LINE_INPUT) &
                              ~(ENABLE_ECHO_INPUT | ENABLE_PROCESSED_INPUT));
    WriteError(prompt);
    std::u16string typed;
    bool whole = false, ended = false;
    wchar_t buffer[64];
    while (!whole && !ended) {
      DWORD got = 0;
      if (!ReadConsoleW(input, buffer, 64, &got, nullptr) || got == 0) break;
      for (DWORD i = 0; i < got && !whole && !ended; ++i) {
        if (buffer[i] == L'\r' || buffer[i] == L'\n') {
          whole = true;
        } else if (buffer[i] == 3) {
          ended = true;
        } else if (typed.size() < kMaxInputLineBytes) {
          typed += static_cast<char16_t>(buffer[i]);
        }
      }
    }
    SecureZeroMemory(buffer, sizeof buffer);
    SetConsoleMode(input, shown);
    WriteError("\r\n");
    if (!whole) return false;
    *line = Utf16ToUtf8(typed);
    return true;
  }
  bool ReadInputLine(std::string* line) override {
    HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    line->clear();
    char c = 0;
    DWORD got = 0;
    bool any = false;
    while (ReadFile(input, &c, 1, &got, nullptr) && got == 1) {
      any = true;
      if (c == '\n') break;
      *line += c;
      if (line->size() >= kMaxInputLineBytes) break;
    }
    if (!line->empty() && line->back() == '\r') line->pop_back();
    return any;
  }

 private:
  static void WriteError(const std::string& text) {
    HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
    DWORD written = 0;
    if (GetFileType(error) == FILE_TYPE_CHAR) {
      const std::wstring wide = Wide(text);
      WriteConsoleW(error, wide.data(), static_cast<DWORD>(wide.size()),
                    &written, nullptr);
    } else {
      WriteFile(error, text.data(), static_cast<DWORD>(text.size()), &written,
                nullptr);
    }
  }
};

}  // namespace

std::unique_ptr<Platform> MakeSystemPlatform() {
  return std::make_unique<Win32Platform>();
}

}  // namespace zelmora
