#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/system_platform.h"

namespace zelmora {
namespace {

TEST(PosixWorkerTest, WaitTellsFinishedWorkFromWorkStillRunning) {
  const std::unique_ptr<Platform> platform = MakeSystemPlatform();
  std::atomic<bool> release{false};
  std::atomic<int> runs{0};
  uint32_t error = 1;
  std::unique_ptr<Worker> worker = platform->StartWorker(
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
  const std::unique_ptr<Platform> platform = MakeSystemPlatform();
  auto finished = std::make_shared<std::atomic<bool>>(false);
  uint32_t error = 0;
  {
    std::unique_ptr<Worker> worker = platform->StartWorker(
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
  const std::unique_ptr<Platform> platform = MakeSystemPlatform();
  uint32_t error = 0;
  std::unique_ptr<Worker> worker =
      platform->StartWorker([] { throw std::runtime_error("lost"); }, &error);
  ASSERT_NE(worker, nullptr);
  EXPECT_TRUE(worker->WaitDone(5000));
}

}  // namespace
}  // namespace zelmora
