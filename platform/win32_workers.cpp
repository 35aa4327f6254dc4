// Threads are kept for the next piece of work, and handing work over and
// back waits in the process where the system allows it: under Wine
// starting a thread costs about half a millisecond and each event call is a
// round trip to the wineserver, while slim locks and condition variables
// wait in the process itself; a start hands a dozen calls on the share to
// threads to bound their wait.
//
// Windows XP has neither slim locks nor condition variables, and a program
// that imports them does not load there at all. So they are looked up when
// the pool is first used; where they are missing the pool takes a critical
// section and one event per thread that sleeps (a pool thread's made with
// it, a waiting thread's at its first wait), each kept for the thread's
// life: never an event made and closed per piece of work.
#include "platform/win32_workers.h"

#include <process.h>

#include <type_traits>

#include "platform/win32_internal.h"
#include "platform/worker_pool.h"

namespace zelmora {
namespace win32 {
namespace {

bool use_event_waits = false;

// Where a thread sleeps while the pool's lock is free: its condition
// variable, or its event.
struct Sleeper {
  CONDITION_VARIABLE condition = CONDITION_VARIABLE_INIT;
  HANDLE event = nullptr;
};

// The event sleeper of this thread, once it has one.
thread_local Sleeper* thread_sleeper = nullptr;

class Win32Waits {
 public:
  using Sleeper = win32::Sleeper;

  Win32Waits() {
    HMODULE kernel = GetModuleHandleA("kernel32.dll");
    const auto entry = [kernel](auto* function, const char* name) {
      *function = reinterpret_cast<std::remove_pointer_t<decltype(function)>>(
          reinterpret_cast<void*>(GetProcAddress(kernel, name)));
      return *function != nullptr;
    };
    slim_ = !use_event_waits && kernel &&
            entry(&acquire_, "AcquireSRWLockExclusive") &&
            entry(&release_, "ReleaseSRWLockExclusive") &&
            entry(&sleep_, "SleepConditionVariableSRW") &&
            entry(&wake_, "WakeConditionVariable");
    if (!slim_) InitializeCriticalSection(&section_);
  }

  bool slim() const { return slim_; }

  void Lock() {
    if (slim_) {
      acquire_(&srw_);
    } else {
      EnterCriticalSection(&section_);
    }
  }
  void Unlock() {
    if (slim_) {
      release_(&srw_);
    } else {
      LeaveCriticalSection(&section_);
    }
  }
  void Sleep(Sleeper& sleeper, uint32_t milliseconds) {
    if (slim_) {
      sleep_(&sleeper.condition, &srw_, milliseconds, 0);
      return;
    }
    Unlock();
    if (sleeper.event) {
      WaitForSingleObject(sleeper.event, milliseconds);
    } else {
      // No event to be had (the system is short of handles): look again
      // soon.
      ::Sleep(1);
    }
    Lock();
  }
  void Wake(Sleeper& sleeper) {
    if (slim_) {
      wake_(&sleeper.condition);
    } else if (sleeper.event) {
      SetEvent(sleeper.event);
    }
  }
  Sleeper& WaiterSleeper(Sleeper& on_stack) {
    if (slim_) return on_stack;
    if (!thread_sleeper) {
      // Kept for the thread's life: the programs' waiting threads are the
      // main thread and the pool's, which live as long as the process.
      thread_sleeper = new Sleeper;
      thread_sleeper->event = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    }
    return *thread_sleeper;
  }
  // A pool thread waits for the workers of its own work on the event it is
  // handed work by: it is never both idle and waiting.
  void OnThread(Sleeper& wake) { thread_sleeper = &wake; }
  template <void (*Run)(void*)>
  uint32_t NewThread(void* argument, Sleeper& wake) {
    if (!slim_) {
      wake.event = CreateEventA(nullptr, FALSE, FALSE, nullptr);
      if (!wake.event) return GetLastError();
    }
    // _beginthreadex rather than CreateThread: the C runtime's per-thread
    // data is set up and released with the thread.
    const uintptr_t handle =
        _beginthreadex(nullptr, 0, &Begin<Run>, argument, 0, nullptr);
    if (handle == 0) {
      const uint32_t error = GetLastError();
      if (wake.event) CloseHandle(wake.event);
      return error;
    }
    CloseHandle(reinterpret_cast<HANDLE>(handle));
    return 0;
  }
  uint32_t Ticks() { return GetTickCount(); }

 private:
  using SrwFunction = VOID(WINAPI*)(PSRWLOCK);
  using SleepFunction = BOOL(WINAPI*)(PCONDITION_VARIABLE, PSRWLOCK, DWORD,
                                      ULONG);
  using WakeFunction = VOID(WINAPI*)(PCONDITION_VARIABLE);

  template <void (*Run)(void*)>
  static unsigned __stdcall Begin(void* argument) {
    Run(argument);
    return 0;
  }

  bool slim_ = false;
  SrwFunction acquire_ = nullptr;
  SrwFunction release_ = nullptr;
  SleepFunction sleep_ = nullptr;
  WakeFunction wake_ = nullptr;
  SRWLOCK srw_ = SRWLOCK_INIT;
  CRITICAL_SECTION section_;
};

Win32Waits& TheWaits() {
  // Never destroyed: threads of the pool may still run while the process
  // ends.
  static auto* waits = new Win32Waits;
  return *waits;
}

WorkerPool<Win32Waits>& ThePool() {
  static auto* pool = new WorkerPool<Win32Waits>(&TheWaits());
  return *pool;
}

}  // namespace

std::unique_ptr<Worker> StartPooledWorker(std::function<void()> work,
                                          uint32_t* error) {
  return ThePool().Start(std::move(work), error);
}

PoolWaits PoolWaitsInUse() {
  return TheWaits().slim() ? PoolWaits::kSlim : PoolWaits::kEvents;
}

void UseEventWaits() { use_event_waits = true; }

}  // namespace win32
}  // namespace zelmora
