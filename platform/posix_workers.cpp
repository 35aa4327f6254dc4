// Threads are kept for the next piece of work, as on Windows: a publish
// reads its copy back through the administrator's patient share, a worker
// for every read, and a thread made for each would cost more than many a
// read.
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

#include "platform/posix_internal.h"
#include "platform/worker_pool.h"

namespace zelmora {
namespace posix {
namespace {

class PosixWaits {
 public:
  using Sleeper = std::condition_variable;

  void Lock() { mutex_.lock(); }
  void Unlock() { mutex_.unlock(); }
  void Sleep(Sleeper& sleeper, uint32_t milliseconds) {
    std::unique_lock<std::mutex> held(mutex_, std::adopt_lock);
    sleeper.wait_for(held, std::chrono::milliseconds(milliseconds));
    held.release();
  }
  void Wake(Sleeper& sleeper) { sleeper.notify_one(); }
  Sleeper& WaiterSleeper(Sleeper& on_stack) { return on_stack; }
  void OnThread(Sleeper&) {}
  template <void (*Run)(void*)>
  uint32_t NewThread(void* argument, Sleeper&) {
    try {
      std::thread(Run, argument).detach();
      return 0;
    } catch (const std::system_error&) {
      return kErrorNotSupported;
    }
  }
  uint32_t Ticks() {
    return static_cast<uint32_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now().time_since_epoch())
            .count());
  }

 private:
  std::mutex mutex_;
};

WorkerPool<PosixWaits>& ThePool() {
  // Never destroyed: threads of the pool may still run while the process
  // ends.
  static auto* pool = new WorkerPool<PosixWaits>(new PosixWaits);
  return *pool;
}

}  // namespace

std::unique_ptr<Worker> StartPooledWorker(std::function<void()> work,
                                          uint32_t* error) {
  return ThePool().Start(std::move(work), error);
}

}  // namespace posix
}  // namespace zelmora
