#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "platform/system_platform.h"

namespace zelmora {
namespace {

TEST(PosixWorkerTest, WaitTellsFinishedWorkFromWorkStillRunning) {
  const std::unique_ptr<SystemPlatform> platform = MakeSystemPlatform();
  std::atomic<bool> release{false};
  std::atomic<int> runs{0};
  uint32_t error = 1;
  std::unique_ptr<Worker> worker = platform->clock().StartWorker(
      [&] {
        while (!release)
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ++runs;
      },
      &error);
  ASSERT_NE(worker, nullptr);
  EXPECT_EQ(error, 0u);
  EXPECT_FALSE(worker->WaitDone(20));
  release = true;
  EXPECT_TRUE(worker->WaitDone(5000));
  EXPECT_EQ(runs, 1);
}

TEST(PosixWorkerTest, DroppingUnfinishedWorkLetsItRunOn) {
  const std::unique_ptr<SystemPlatform> platform = MakeSystemPlatform();
  auto finished = std::make_shared<std::atomic<bool>>(false);
  uint32_t error = 0;
  {
    std::unique_ptr<Worker> worker = platform->clock().StartWorker(
        [finished] {
          std::this_thread::sleep_for(std::chrono::milliseconds(30));
          *finished = true;
        },
        &error);
    ASSERT_NE(worker, nullptr);
  }
  for (int i = 0; i < 500 && !*finished; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(*finished);
}

TEST(PosixWorkerTest, AThrowingWorkEndsAsFinished) {
  const std::unique_ptr<SystemPlatform> platform = MakeSystemPlatform();
  uint32_t error = 0;
  std::unique_ptr<Worker> worker = platform->clock().StartWorker(
      [] { throw std::runtime_error("lost"); }, &error);
  ASSERT_NE(worker, nullptr);
  EXPECT_TRUE(worker->WaitDone(5000));
}

// The thread that ran the work, once it is done.
std::thread::id ThreadOf(Clock& clock) {
  auto ran_on = std::make_shared<std::thread::id>();
  uint32_t error = 0;
  std::unique_ptr<Worker> worker = clock.StartWorker(
      [ran_on] { *ran_on = std::this_thread::get_id(); }, &error);
  EXPECT_TRUE(worker && worker->WaitDone(5000));
  return *ran_on;
}

TEST(PosixWorkerTest, AThreadIsKeptForTheNextWorkUnlessItsWorkIsStuck) {
  const std::unique_ptr<SystemPlatform> platform = MakeSystemPlatform();
  Clock& clock = platform->clock();
  const std::thread::id first = ThreadOf(clock);
  EXPECT_EQ(ThreadOf(clock), first);

  // Work that does not return keeps its thread to itself.
  auto release = std::make_shared<std::atomic<bool>>(false);
  auto stuck_on = std::make_shared<std::thread::id>();
  uint32_t error = 0;
  std::unique_ptr<Worker> stuck = clock.StartWorker(
      [release, stuck_on] {
        *stuck_on = std::this_thread::get_id();
        while (!*release) {
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
      },
      &error);
  ASSERT_NE(stuck, nullptr);
  for (int i = 0; i < 5; ++i) EXPECT_NE(ThreadOf(clock), first);
  EXPECT_FALSE(stuck->WaitDone(0));
  *release = true;
  EXPECT_TRUE(stuck->WaitDone(5000));
  EXPECT_EQ(*stuck_on, first);
}

TEST(PosixWorkerTest, WorkHandedOutFromSeveralThreadsAtOnceAllRuns) {
  const std::unique_ptr<SystemPlatform> platform = MakeSystemPlatform();
  Clock& clock = platform->clock();
  constexpr int kThreads = 4;
  constexpr int kEach = 200;
  auto runs = std::make_shared<std::atomic<int>>(0);
  std::atomic<int> waited{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&clock, runs, &waited] {
      for (int i = 0; i < kEach; ++i) {
        uint32_t error = 0;
        // Every other one is dropped unwaited for.
        std::unique_ptr<Worker> worker =
            clock.StartWorker([runs] { ++*runs; }, &error);
        ASSERT_NE(worker, nullptr);
        if (i % 2 == 0) waited += worker->WaitDone(5000);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(waited, kThreads * kEach / 2);
  for (int i = 0; i < 500 && *runs < kThreads * kEach; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(*runs, kThreads * kEach);
}

}  // namespace
}  // namespace zelmora
