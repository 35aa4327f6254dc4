// The threads that run the platform's workers (Clock::StartWorker), kept
// for the next piece of work.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "platform/clock.h"

namespace zelmora {
namespace win32 {

// As Clock::StartWorker. One thread at a time waits for a worker.
std::unique_ptr<Worker> StartPooledWorker(std::function<void()> work,
                                          uint32_t* error);

// How the pool's threads and their waiters sleep and wake.
enum class PoolWaits {
  // Slim locks and condition variables: Windows Vista and later.
  kSlim,
  // A critical section and one event per thread, made with the thread and
  // kept for its life: what Windows XP has.
  kEvents,
};
PoolWaits PoolWaitsInUse();

// Makes the pool wait as it does on Windows XP, whatever the system has:
// for the test program that hammers that path under Wine, which exports
// everything. Only before the first worker starts.
void UseEventWaits();

}  // namespace win32
}  // namespace zelmora
