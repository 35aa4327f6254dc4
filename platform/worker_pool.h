// The threads behind the platform's workers (Clock::StartWorker), kept for
// the next piece of work, over the waits each system has. A thread is
// handed work only while it is idle: one whose work is stuck in the system
// keeps it for as long as the process lives, and is never joined. Only the
// *_workers.cpp files include this.
//
// `Waits` gives the pool's lock and where threads sleep:
//   using Sleeper = ...;             where one thread sleeps
//   void Lock(); void Unlock();
//   void Sleep(Sleeper&, uint32_t milliseconds);  with the lock held;
//       returns with it held, woken, timed out or for nothing
//   void Wake(Sleeper&);             with the lock held
//   Sleeper& WaiterSleeper(Sleeper& on_stack);  where the calling thread
//       sleeps while it waits for a worker
//   void OnThread(Sleeper& wake);    first thing on a new pool thread
//   template <void (*Run)(void*)>
//   uint32_t NewThread(void* argument, Sleeper& wake);  a thread running
//       Run(argument), `wake` made ready for it; 0 or the system's error
//   uint32_t Ticks();                milliseconds, wrapping around
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "platform/clock.h"

namespace zelmora {

template <typename Waits>
class WorkerPool {
 public:
  // A wait that never ends (Windows' INFINITE).
  static constexpr uint32_t kForever = 0xFFFFFFFF;

  // Never destroyed: threads of the pool may still run while the process
  // ends.
  explicit WorkerPool(Waits* waits) : waits_(waits) {}
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // As Clock::StartWorker. One thread at a time waits for a worker.
  std::unique_ptr<Worker> Start(std::function<void()> work, uint32_t* error) {
    auto pooled = std::make_shared<Work>();
    pooled->work = std::move(work);
    waits_->Lock();
    Thread* thread = nullptr;
    if (!idle_.empty()) {
      thread = idle_.back();
      idle_.pop_back();
      thread->work = pooled;
      waits_->Wake(thread->wake);
    }
    waits_->Unlock();
    if (!thread) {
      auto fresh = std::make_unique<Thread>();
      fresh->pool = this;
      // Before the thread runs: it looks for its work at once.
      fresh->work = pooled;
      if (const uint32_t failed = waits_->template NewThread<&WorkerPool::Run>(
              fresh.get(), fresh->wake)) {
        *error = failed;
        return nullptr;
      }
      fresh.release();
    }
    *error = 0;
    return std::make_unique<PooledWorker>(this, std::move(pooled));
  }

 private:
  // Work handed to a thread of the pool, shared by the thread and whoever
  // waits for it: a wait given up on leaves the thread something to mark.
  // Guarded by the pool's lock.
  struct Work {
    std::function<void()> work;
    bool done = false;
    typename Waits::Sleeper* waiter = nullptr;  // the thread waiting now
  };

  // A thread of the pool: it sleeps until it is handed work, runs it and
  // goes back to the idle list. Never freed. Guarded by the pool's lock.
  struct Thread {
    WorkerPool* pool = nullptr;
    std::shared_ptr<Work> work;
    typename Waits::Sleeper wake;
  };

  static void Run(void* argument) {
    Thread* self = static_cast<Thread*>(argument);
    WorkerPool& pool = *self->pool;
    Waits& waits = *pool.waits_;
    waits.OnThread(self->wake);
    waits.Lock();
    for (;;) {
      while (!self->work) waits.Sleep(self->wake, kForever);
      std::shared_ptr<Work> work = std::move(self->work);
      waits.Unlock();
      try {
        work->work();
      } catch (...) {
      }
      // What the work held goes before anybody learns that it is done.
      work->work = nullptr;
      waits.Lock();
      work->done = true;
      if (work->waiter) waits.Wake(*work->waiter);
      work.reset();
      pool.idle_.push_back(self);
    }
  }

  class PooledWorker final : public Worker {
   public:
    PooledWorker(WorkerPool* pool, std::shared_ptr<Work> work)
        : pool_(pool), work_(std::move(work)) {}
    bool WaitDone(uint32_t milliseconds) override {
      Waits& waits = *pool_->waits_;
      const uint32_t began = waits.Ticks();
      typename Waits::Sleeper on_stack;
      typename Waits::Sleeper& sleeper = waits.WaiterSleeper(on_stack);
      waits.Lock();
      work_->waiter = &sleeper;
      while (!work_->done) {
        // A wake-up may come early, or for nothing: the wait is measured.
        const uint32_t waited = waits.Ticks() - began;
        if (milliseconds != kForever && waited >= milliseconds) break;
        waits.Sleep(sleeper, milliseconds == kForever ? kForever
                                                      : milliseconds - waited);
      }
      work_->waiter = nullptr;
      const bool done = work_->done;
      waits.Unlock();
      return done;
    }

   private:
    WorkerPool* pool_;
    std::shared_ptr<Work> work_;
  };

  Waits* waits_;
  std::vector<Thread*> idle_;  // guarded by the pool's lock
};

}  // namespace zelmora
