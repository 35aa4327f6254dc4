// This program, the programs it starts, and the session's named locks.
#include "common/command_line.h"
#include "platform/win32_internal.h"

namespace zelmora {
namespace win32 {
namespace {

class Win32Process final : public Process {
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

class Win32Lock final : public Lock {
 public:
  explicit Win32Lock(HANDLE mutex) : mutex_(mutex) {}
  ~Win32Lock() override {
    ReleaseMutex(mutex_);
    CloseHandle(mutex_);
  }

 private:
  HANDLE mutex_;
};

class Win32Processes final : public Processes {
 public:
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
  [[noreturn]] void ExitProcess(int code) override {
    ::ExitProcess(static_cast<UINT>(code));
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
  std::string ModulePath() override {
    char buffer[MAX_PATH + 1] = {};
    GetModuleFileNameA(nullptr, buffer, MAX_PATH);
    return FromAnsi(TextBefore(buffer, sizeof buffer));
  }
  std::string CommandArguments() override {
    return FromAnsi(ArgumentsAfterProgramName(GetCommandLineA()));
  }
  uint64_t TransferredBytes() override {
    // The shell's copy engine runs in this process, so its reads from the
    // share count here even when it gives the new file its whole length
    // before the first byte arrives. Wine answers zeros.
    IO_COUNTERS counters{};
    if (!GetProcessIoCounters(GetCurrentProcess(), &counters)) return 0;
    return counters.ReadTransferCount + counters.WriteTransferCount +
           counters.OtherTransferCount;
  }
};

}  // namespace

}  // namespace win32

std::unique_ptr<Processes> concerns::MakeProcesses() {
  return std::make_unique<win32::Win32Processes>();
}

}  // namespace zelmora
