// The platform's worker pool hammered from several threads at once, with
// the waits it takes on Windows XP ("events": a critical section and an
// event per thread) or those of Vista and later ("slim"). Wine exports
// both, so "events" forces the first.
//
//   worker-pool.exe slim|events RESULT
//       writes "<waits in use> <pieces run> <failures> <ms>" to RESULT;
//       exits 0 when every piece ran once and every wait answered as it
//       should, else 1.
#include <windows.h>
// windows.h first: the headers below depend on it.
#include <process.h>
#include <shellapi.h>

#include <atomic>
#include <memory>
#include <string>

#include "bench_util.h"
#include "platform/system_platform.h"
#include "platform/win32_workers.h"

namespace {

constexpr int kThreads = 4;
constexpr int kRounds = 300;

std::atomic<long> runs{0};
std::atomic<long> failures{0};
zelmora::Clock* clock_of_all = nullptr;

void Check(bool good) {
  if (!good) ++failures;
}

// One round of each kind of hand-over the programs make.
unsigned __stdcall Hammer(void*) {
  zelmora::Clock& clock = *clock_of_all;
  for (int round = 0; round < kRounds; ++round) {
    uint32_t error = 0;
    // Waited for at once, as a call on the share is.
    std::unique_ptr<zelmora::Worker> worker =
        clock.StartWorker([] { ++runs; }, &error);
    Check(worker && worker->WaitDone(INFINITE));
    // Still running when first looked at, then waited for.
    if (round % 50 == 0) {
      worker = clock.StartWorker(
          [] {
            Sleep(30);
            ++runs;
          },
          &error);
      Check(worker && !worker->WaitDone(0) && worker->WaitDone(10000));
    }
    // A worker that waits for a worker of its own, as a step on the share
    // does.
    if (round % 10 == 0) {
      worker = clock.StartWorker(
          [&clock] {
            uint32_t inner_error = 0;
            std::unique_ptr<zelmora::Worker> inner =
                clock.StartWorker([] { ++runs; }, &inner_error);
            Check(inner && inner->WaitDone(10000));
            ++runs;
          },
          &error);
      Check(worker && worker->WaitDone(10000));
    }
    // Dropped unwaited for.
    worker = clock.StartWorker([] { ++runs; }, &error);
    Check(worker != nullptr);
  }
  return 0;
}

long Expected() {
  long each = 0;
  for (int round = 0; round < kRounds; ++round) {
    each += 2 + (round % 50 == 0 ? 1 : 0) + (round % 10 == 0 ? 2 : 0);
  }
  return each * kThreads;
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  int count = 0;
  wchar_t** args = CommandLineToArgvW(GetCommandLineW(), &count);
  if (!args || count != 3) return 2;
  const std::wstring mode = args[1];
  const std::wstring result = args[2];
  if (mode == L"events") zelmora::win32::UseEventWaits();

  const std::unique_ptr<zelmora::SystemPlatform> platform =
      zelmora::MakeSystemPlatform();
  clock_of_all = &platform->clock();
  const DWORD began = GetTickCount();

  // Work stuck until the end keeps its thread; the rest goes on around it.
  HANDLE release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  uint32_t error = 0;
  std::unique_ptr<zelmora::Worker> stuck = clock_of_all->StartWorker(
      [release] { WaitForSingleObject(release, INFINITE); }, &error);
  Check(stuck && !stuck->WaitDone(10));

  HANDLE threads[kThreads];
  for (HANDLE& thread : threads) {
    thread = reinterpret_cast<HANDLE>(
        _beginthreadex(nullptr, 0, Hammer, nullptr, 0, nullptr));
  }
  WaitForMultipleObjects(kThreads, threads, TRUE, INFINITE);
  for (HANDLE thread : threads) CloseHandle(thread);
  Check(!stuck->WaitDone(0));
  SetEvent(release);
  Check(stuck->WaitDone(10000));
  // The pieces dropped unwaited for finish on their own.
  for (int i = 0; i < 1000 && runs < Expected(); ++i) Sleep(10);
  Check(runs == Expected());

  const bool events =
      zelmora::win32::PoolWaitsInUse() == zelmora::win32::PoolWaits::kEvents;
  Check(events == (mode == L"events"));
  const std::string line = std::string(events ? "events" : "slim") + " " +
                           std::to_string(runs) + " " +
                           std::to_string(failures) + " " +
                           std::to_string(GetTickCount() - began) + "\n";
  bench::WriteWholeFile(result, line);
  LocalFree(args);
  return failures == 0 ? 0 : 1;
}
