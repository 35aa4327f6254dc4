#include "shareguard/bounded_share.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/fake_platform.h"
#include "platform/system_platform.h"

namespace zelmora {
namespace {

const char kFolder[] = "N:\\Share\\";
const char kOnShare[] = "n:\\share\\zelmora.mde";
const char kLocal[] = "C:\\Zelmora\\zelmora.mde";

// A server that went away: every call on the share waits `wait_ms` and
// fails; with `hang` it has not returned when the start stops waiting.
struct SilentServer {
  FakePlatform fake;
  int calls_on_share = 0;
  bool hang = true;
  uint64_t wait_ms = 0;

  SilentServer() {
    fake.AddDirectory("N:\\share");
    fake.AddDirectory("C:\\Zelmora");
    fake.PutFile(kOnShare, "master");
    fake.PutFile(kLocal, "local");
    fake.fault = [this](FakeOperation, const std::string& path) {
      return path[0] == 'N' || path[0] == 'n' ? Silent() : 0u;
    };
    fake.shell = [this](const ShellOperation&) {
      return ShellOutcome{static_cast<int>(Silent()), false};
    };
  }
  uint32_t Silent() {
    ++calls_on_share;
    fake.clock_ms += wait_ms;
    if (hang) fake.hang_this_work = true;
    return kErrorIoDevice;
  }
};

// Every kind of call on the share, each as the first call of a start; a
// copy may wait for its first data before its time counts.
const struct {
  const char* name;
  std::function<uint32_t(Platform&)> call;
  uint32_t free_ms = 0;
} kShareCalls[] = {
    {"attributes",
     [](Platform& p) {
       uint32_t attributes = 0;
       return p.files().GetAttributes(kOnShare, &attributes);
     }},
    {"length",
     [](Platform& p) {
       uint64_t length = 0;
       return p.files().FileLength(kOnShare, &length);
     }},
    {"stamp",
     [](Platform& p) {
       FileStamp stamp;
       return p.files().GetFileStamp(kOnShare, &stamp);
     }},
    {"open",
     [](Platform& p) {
       uint32_t error = 0;
       p.files().OpenFile(kOnShare, FileAccess::kRead, FileShare::kRead,
                          FileCreation::kOpenExisting, &error);
       return error;
     }},
    {"find",
     [](Platform& p) {
       return p.files().FindFiles("N:\\share\\*").empty() ? kErrorNetworkTimeout
                                                          : 0u;
     }},
    {"copy",
     [](Platform& p) {
       ShellOperation copy{2, kOnShare, "C:\\Zelmora\\zelmora.mde_", true, 0};
       return static_cast<uint32_t>(
           p.shell_files().ShellFileOperation(copy).result);
     },
     kCopyQuietMs},
};

TEST(BoundedShare, GivesUpOnACallThatDoesNotAnswerAndFailsTheRestAtOnce) {
  for (const auto& first : kShareCalls) {
    SCOPED_TRACE(first.name);
    SilentServer server;
    BoundedShare share(server.fake, kFolder);
    const uint64_t began = server.fake.clock_ms;
    EXPECT_NE(first.call(share.platform()), 0u);
    EXPECT_TRUE(share.given_up());
    const int reached = server.calls_on_share;
    for (const auto& later : kShareCalls) {
      EXPECT_EQ(later.call(share.platform()), kErrorNetworkTimeout)
          << later.name;
    }
    EXPECT_EQ(server.calls_on_share, reached);
    EXPECT_LE(server.fake.clock_ms - began, kShareBoundMs + first.free_ms);
    uint32_t attributes = 0;
    EXPECT_EQ(share.platform().files().GetAttributes(kLocal, &attributes), 0u);
  }
}

TEST(BoundedShare, EveryCallSpendsTheBudgetWhetherItFailsOrAnswers) {
  SilentServer server;
  server.hang = false;
  server.wait_ms = 2000;
  BoundedShare share(server.fake, kFolder);
  uint64_t length = 0;
  EXPECT_EQ(share.platform().files().FileLength(kOnShare, &length),
            kErrorIoDevice);
  EXPECT_EQ(share.platform().files().FileLength(kOnShare, &length),
            kErrorIoDevice);
  EXPECT_FALSE(share.given_up());
  EXPECT_EQ(share.remaining_ms(), 1000u);
  // The third waits no longer than what was left.
  EXPECT_NE(share.platform().files().FileLength(kOnShare, &length), 0u);
  EXPECT_TRUE(share.given_up());
  EXPECT_EQ(server.fake.worker_waits.back(), 1000u);
  EXPECT_EQ(share.platform().files().FileLength(kOnShare, &length),
            kErrorNetworkTimeout);
  EXPECT_EQ(server.calls_on_share, 3);

  // A server that answers every call after a lag: the answers add up, and
  // the call running when they reach the bound is given up on.
  for (const uint32_t lag_ms : {100u, 700u, 2000u, 6000u}) {
    SCOPED_TRACE("each call answers after " + std::to_string(lag_ms) + " ms");
    FakePlatform slow;
    slow.AddDirectory("N:\\share");
    slow.PutFile(kOnShare, "master");
    int answered = 0;
    slow.fault = [&](FakeOperation, const std::string&) {
      slow.this_work_takes_ms = lag_ms;
      return 0u;
    };
    BoundedShare answering(slow, kFolder);
    const uint64_t began = slow.clock_ms;
    while (answering.platform().files().FileLength(kOnShare, &length) == 0) {
      ++answered;
    }
    EXPECT_TRUE(answering.given_up());
    EXPECT_EQ(answered, static_cast<int>(kShareBoundMs / lag_ms));
    EXPECT_EQ(slow.clock_ms - began, kShareBoundMs);
  }
}

TEST(BoundedShare, AReadGivenUpOnLeavesTheCallersBufferAlone) {
  SilentServer server;
  server.fake.fault = [&server](FakeOperation operation,
                                const std::string&) -> uint32_t {
    if (operation == FakeOperation::kRead) server.fake.hang_this_work = true;
    return 0;
  };
  BoundedShare share(server.fake, kFolder);
  uint32_t error = 0;
  std::unique_ptr<File> file = share.platform().files().OpenFile(
      kOnShare, FileAccess::kRead, FileShare::kRead,
      FileCreation::kOpenExisting, &error);
  ASSERT_TRUE(file);
  char buffer[6] = {'u', 'n', 't', 'o', 'l', 'd'};
  size_t got = 99;
  EXPECT_EQ(file->ReadAt(0, buffer, sizeof buffer, &got), kErrorNetworkTimeout);
  EXPECT_EQ(got, 0u);
  EXPECT_EQ(std::string(buffer, 6), "untold");
  EXPECT_TRUE(share.given_up());
}

// The shell's copy of the network copy, through the share.
ShellOutcome CopyFromShare(BoundedShare& share, const std::string& to) {
  return share.platform().shell_files().ShellFileOperation(
      ShellOperation{2, kOnShare, to, true, 0});
}

TEST(BoundedShare, ACopyThatStillReceivesDataIsNotWaiting) {
  const std::string to = "C:\\Zelmora\\zelmora.mde_";
  const std::string master(1 << 20, 'm');
  // Windows' copy engine may give the new file its whole length first, so
  // only the data the program receives tells a live copy from a dead one:
  // a minute on a slow line, then the server goes away half-way.
  for (const uint64_t stalls_at : {UINT64_MAX, master.size() / 2}) {
    SCOPED_TRACE(stalls_at == UINT64_MAX ? "a slow line" : "the server dies");
    FakePlatform fake;
    fake.AddDirectory("N:\\share");
    fake.PutFile(kOnShare, master);
    fake.copy_pace = {60000, true, stalls_at};
    BoundedShare share(fake, kFolder);
    const uint64_t began = fake.clock_ms;
    const ShellOutcome outcome = CopyFromShare(share, to);
    if (stalls_at == UINT64_MAX) {
      EXPECT_EQ(outcome.result, 0);
      EXPECT_EQ(fake.FileBytes(to), master);
      EXPECT_EQ(fake.clock_ms - began, 60000u);
      EXPECT_EQ(share.remaining_ms(), kShareBoundMs);
    } else {
      EXPECT_EQ(outcome.result, static_cast<int>(kErrorNetworkTimeout));
      EXPECT_TRUE(share.given_up());
      // Half a minute of data, then the quiet while and the bound.
      EXPECT_EQ(fake.clock_ms - began, 30000u + kCopyQuietMs + kShareBoundMs);
    }
  }

  // A copy that writes in pieces where the system counts nothing (Wine):
  // the new file's growth tells. Each look finds it longer for a minute.
  FakePlatform fake;
  fake.AddDirectory("N:\\share");
  fake.PutFile(kOnShare, "master");
  int slices = 0;
  fake.shell = [&](const ShellOperation&) {
    fake.hang_this_work = true;
    return ShellOutcome{};
  };
  fake.fault = [&](FakeOperation operation, const std::string& path) {
    if (operation == FakeOperation::kLength && path == to) {
      fake.PutFile(to, std::string(++slices < 240 ? slices : 240, 'x'));
    }
    return 0u;
  };
  BoundedShare share(fake, kFolder);
  const uint64_t began = fake.clock_ms;
  EXPECT_EQ(CopyFromShare(share, to).result,
            static_cast<int>(kErrorNetworkTimeout));
  // A minute of growth, then the quiet while and the bound.
  EXPECT_GE(fake.clock_ms - began, 59000u + kCopyQuietMs + kShareBoundMs);
  EXPECT_LE(fake.clock_ms - began, 60000u + kCopyQuietMs + kShareBoundMs);
  EXPECT_TRUE(share.given_up());
}

// Tells whether what it runs now runs as a worker's work.
class WorkTellingFake : public FakePlatform {
 public:
  bool in_work = false;
  std::unique_ptr<Worker> StartWorker(std::function<void()> work,
                                      uint32_t* error) override {
    return FakePlatform::StartWorker(
        [this, work] {
          in_work = true;
          work();
          in_work = false;
        },
        error);
  }
};

TEST(BoundedShare, ACloseOnTheShareIsACallOnTheShare) {
  // The server goes away while a file is open: the close waits no longer
  // than the budget, and the share is given up on.
  FakePlatform fake;
  fake.AddDirectory("N:\\share");
  fake.PutFile(kOnShare, "master");
  fake.on_close = [&](const std::string&) { fake.hang_this_work = true; };
  BoundedShare share(fake, kFolder);
  uint32_t error = 0;
  std::unique_ptr<File> file = share.platform().files().OpenFile(
      kOnShare, FileAccess::kRead, FileShare::kRead,
      FileCreation::kOpenExisting, &error);
  ASSERT_TRUE(file);
  const uint64_t began = fake.clock_ms;
  file.reset();
  EXPECT_TRUE(share.given_up());
  EXPECT_EQ(fake.clock_ms - began, kShareBoundMs);

  // Once the share is given up on, a file still open is closed on a
  // thread of its own, not by whoever dropped it.
  WorkTellingFake given_up;
  given_up.AddDirectory("N:\\share");
  given_up.PutFile(kOnShare, "master");
  std::vector<bool> closed_in_work;
  given_up.on_close = [&](const std::string&) {
    closed_in_work.push_back(given_up.in_work);
  };
  BoundedShare later(given_up, kFolder);
  file = later.platform().files().OpenFile(kOnShare, FileAccess::kRead,
                                           FileShare::kRead,
                                           FileCreation::kOpenExisting, &error);
  ASSERT_TRUE(file);
  given_up.fault = [&](FakeOperation, const std::string&) {
    given_up.hang_this_work = true;
    return 0u;
  };
  uint64_t length = 0;
  EXPECT_EQ(later.platform().files().FileLength(kOnShare, &length),
            kErrorNetworkTimeout);
  ASSERT_TRUE(later.given_up());
  given_up.fault = nullptr;
  file.reset();
  EXPECT_EQ(closed_in_work, std::vector<bool>{true});
}

TEST(BoundedShare, APatientShareWaitsAndSaysOnceWhatFor) {
  SilentServer server;
  std::vector<std::string> said;
  const std::unique_ptr<BoundedShare> share =
      BoundedShare::Patient(server.fake, [&](const std::string& path) {
        said.push_back(path);
        server.fake.hung_work_ends = true;  // the server is back
      });
  uint64_t length = 0;
  EXPECT_EQ(share->platform().files().FileLength(kOnShare, &length),
            kErrorIoDevice);
  EXPECT_EQ(share->platform().files().FileLength(kOnShare, &length),
            kErrorIoDevice);
  EXPECT_FALSE(share->given_up());
  EXPECT_EQ(said, std::vector<std::string>{kOnShare});
  EXPECT_EQ(server.calls_on_share, 2);
}

// A step reads the length, then the file: two calls, one hand-over.
uint32_t ReadStep(Platform& share, std::string* bytes) {
  uint64_t length = 0;
  if (const uint32_t error = share.files().FileLength(kOnShare, &length))
    return error;
  uint32_t error = 0;
  std::unique_ptr<File> file =
      share.files().OpenFile(kOnShare, FileAccess::kRead, FileShare::kRead,
                             FileCreation::kOpenExisting, &error);
  if (!file) return error;
  bytes->assign(length, '\0');
  size_t got = 0;
  return file->ReadAt(0, &(*bytes)[0], bytes->size(), &got);
}

TEST(BoundedShare, AStepOnTheShareIsOneHandOverBoundedAsItsCalls) {
  // The share at hand: one wait for the whole step, nothing charged.
  FakePlatform fake;
  fake.AddDirectory("N:\\share");
  fake.PutFile(kOnShare, "master");
  BoundedShare share(fake, kFolder);
  auto bytes = std::make_shared<std::string>();
  auto error = std::make_shared<uint32_t>(99);
  EXPECT_TRUE(share.AtOnce(
      [bytes, error](Platform& p) { *error = ReadStep(p, bytes.get()); }));
  EXPECT_EQ(*error, 0u);
  EXPECT_EQ(*bytes, "master");
  EXPECT_EQ(fake.worker_waits.size(), 1u);
  EXPECT_EQ(share.remaining_ms(), kShareBoundMs);

  // The server stops answering at the step's second call: the step is
  // given up on within the bound, and the share with it.
  SilentServer server;
  int calls = 0;
  server.fake.fault = [&](FakeOperation, const std::string& path) {
    return path[0] == 'n' && ++calls == 2 ? server.Silent() : 0u;
  };
  BoundedShare silent(server.fake, kFolder);
  const uint64_t began = server.fake.clock_ms;
  EXPECT_FALSE(silent.AtOnce([](Platform& p) {
    std::string ignored;
    ReadStep(p, &ignored);
  }));
  EXPECT_TRUE(silent.given_up());
  EXPECT_EQ(server.fake.clock_ms - began, kShareBoundMs);
  uint64_t length = 0;
  EXPECT_EQ(silent.platform().files().FileLength(kOnShare, &length),
            kErrorNetworkTimeout);

  // Calls that return after a while, failing or answering, are charged
  // what they took, as one by one.
  for (const bool fail : {true, false}) {
    SCOPED_TRACE(fail ? "failing" : "answering");
    SilentServer slow;
    slow.hang = false;
    slow.wait_ms = 1500;
    if (!fail) {
      slow.fake.fault = [&slow](FakeOperation, const std::string& path) {
        if (path[0] == 'n') slow.fake.clock_ms += slow.wait_ms;
        return 0u;
      };
    }
    BoundedShare charged(slow.fake, kFolder);
    EXPECT_TRUE(charged.AtOnce([](Platform& p) {
      std::string ignored;
      ReadStep(p, &ignored);
    }));
    // A failing step ends at its first call; one that answers makes three.
    EXPECT_EQ(charged.remaining_ms(), kShareBoundMs - (fail ? 1500 : 4500));
  }
}

// Real threads and a real clock, so that calls take time while the step
// is waited for.
class ThreadedFake : public FakePlatform {
 public:
  std::unique_ptr<Worker> StartWorker(std::function<void()> work,
                                      uint32_t* error) override {
    *error = 0;
    return std::make_unique<ThreadWorker>(std::move(work));
  }
  uint64_t Milliseconds() override {
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now().time_since_epoch())
            .count());
  }

 private:
  class ThreadWorker : public Worker {
   public:
    explicit ThreadWorker(std::function<void()> work)
        : done_(std::async(std::launch::async, std::move(work))) {}
    // The future's end joins the thread: the test's platform outlives it.
    bool WaitDone(uint32_t milliseconds) override {
      return done_.wait_for(std::chrono::milliseconds(milliseconds)) ==
             std::future_status::ready;
    }

   private:
    std::future<void> done_;
  };
};

TEST(BoundedShare, AStepWhoseCallsAnswerSlowlyIsGivenUpOnOnceTheyAddUp) {
  constexpr uint32_t kBoundMs = 100;
  ThreadedFake fake;
  fake.AddDirectory("N:\\share");
  fake.PutFile(kOnShare, "master");
  // Each call answers after 40 ms: the third runs past the bound.
  fake.fault = [](FakeOperation, const std::string&) {
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    return 0u;
  };
  BoundedShare slow(fake, kFolder, kBoundMs);
  auto calls = std::make_shared<std::atomic<int>>(0);
  EXPECT_FALSE(slow.AtOnce([calls](Platform& p) {
    uint64_t length = 0;
    for (int i = 0; i < 5; ++i)
      *calls += p.files().FileLength(kOnShare, &length) == 0;
  }));
  EXPECT_TRUE(slow.given_up());
  EXPECT_EQ(slow.remaining_ms(), 0u);
  // The fourth is never made.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_LE(*calls, 3);

  // A call that does not answer within the bound is given up on.
  fake.fault = [](FakeOperation, const std::string&) {
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    return kErrorIoDevice;
  };
  BoundedShare silent(fake, kFolder, kBoundMs);
  EXPECT_FALSE(silent.AtOnce([](Platform& p) {
    uint64_t length = 0;
    p.files().FileLength(kOnShare, &length);
  }));
  EXPECT_TRUE(silent.given_up());
}

TEST(BoundedShare, AGivenUpCallEndsEveryThreadsCallsOnTheShare) {
  constexpr uint32_t kBoundMs = 100;
  const std::string hung = "N:\\share\\hung.mde";
  ThreadedFake fake;
  fake.AddDirectory("N:\\share");
  fake.PutFile(kOnShare, "master");
  fake.PutFile(hung, "hung");
  fake.fault = [hung](FakeOperation, const std::string& path) {
    if (path == hung) {
      std::this_thread::sleep_for(std::chrono::milliseconds(400));
    }
    return 0u;
  };
  BoundedShare share(fake, kFolder, kBoundMs);
  Platform& p = share.platform();
  std::atomic<bool> hung_returned{false};
  std::thread silent([&] {
    uint64_t length = 0;
    EXPECT_EQ(p.files().FileLength(hung, &length), kErrorNetworkTimeout);
    hung_returned = true;
  });
  // Meanwhile another thread's calls answer, and once the share is given
  // up on, fail at once.
  std::vector<uint32_t> seen;
  uint32_t after = 0;
  for (;;) {
    const bool was_given_up = hung_returned;
    uint64_t length = 0;
    const uint32_t error = p.files().FileLength(kOnShare, &length);
    if (was_given_up) {
      after = error;
      break;
    }
    seen.push_back(error);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  silent.join();
  EXPECT_TRUE(share.given_up());
  EXPECT_EQ(after, kErrorNetworkTimeout);
  EXPECT_EQ(share.remaining_ms(), 0u);
  for (const uint32_t error : seen) {
    EXPECT_TRUE(error == 0 || error == kErrorNetworkTimeout) << error;
  }
}

TEST(BoundedShare, APatientShareNamesThePathThatWaitsOnceWhateverTheThreads) {
  const std::string slow = "N:\\share\\slow.mde";
  ThreadedFake fake;
  fake.AddDirectory("N:\\share");
  fake.PutFile(kOnShare, "master");
  fake.PutFile(slow, "slow");
  fake.fault = [slow](FakeOperation, const std::string& path) {
    if (path == slow)
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
    return 0u;
  };
  std::mutex said_mutex;
  std::vector<std::string> said;
  const std::unique_ptr<BoundedShare> share = BoundedShare::Patient(
      fake,
      [&](const std::string& path) {
        const std::lock_guard<std::mutex> lock(said_mutex);
        said.push_back(path);
      },
      50);
  Platform& p = share->platform();
  // Two threads wait long on the slow file while a third keeps calling on
  // another: the word names the slow file, once.
  std::atomic<bool> waiting_done{false};
  std::vector<std::thread> waiting;
  for (int i = 0; i < 2; ++i) {
    waiting.emplace_back([&] {
      uint64_t length = 0;
      EXPECT_EQ(p.files().FileLength(slow, &length), 0u);
      EXPECT_EQ(length, 4u);
    });
  }
  std::thread quick([&] {
    while (!waiting_done) {
      uint64_t length = 0;
      EXPECT_EQ(p.files().FileLength(kOnShare, &length), 0u);
    }
  });
  for (std::thread& thread : waiting) thread.join();
  waiting_done = true;
  quick.join();
  EXPECT_EQ(said, std::vector<std::string>{slow});
  EXPECT_FALSE(share->given_up());
}

// A file of the build host, read through a share from several threads at
// once: a patient share's reads go straight to each caller's buffer, a
// bounded share's through buffers it keeps, one per read at a time.
class SharedReads : public ::testing::Test {
 protected:
  void SetUp() override {
    char folder[] = "/tmp/zelmora-share-XXXXXX";
    ASSERT_NE(::mkdtemp(folder), nullptr);
    folder_ = folder;
    path_ = folder_ + "/master.mde";
    for (size_t i = 0; i < kBytes; ++i) {
      bytes_ += static_cast<char>((i * 131 + i / 4096) % 251);
    }
    std::ofstream(path_, std::ios::binary) << bytes_;
  }
  void TearDown() override {
    ::unlink(path_.c_str());
    ::rmdir(folder_.c_str());
  }

  // Two threads each read the whole file through `file`, in pieces of
  // their own sizes, and both get its bytes.
  void ReadFromTwoThreads(File& file) {
    std::vector<std::thread> readers;
    for (const size_t piece : {size_t{4096}, size_t{65536}}) {
      readers.emplace_back([this, &file, piece] {
        std::string read(kBytes, '\0');
        for (size_t at = 0; at < kBytes; at += piece) {
          size_t got = 0;
          ASSERT_EQ(
              file.ReadAt(at, &read[at], std::min(piece, kBytes - at), &got),
              0u);
          ASSERT_EQ(got, std::min(piece, kBytes - at));
        }
        EXPECT_TRUE(read == bytes_) << "a reader got other bytes";
      });
    }
    for (std::thread& reader : readers) reader.join();
  }

  static constexpr size_t kBytes = 1 << 20;
  std::string folder_;
  std::string path_;
  std::string bytes_;
  const std::unique_ptr<SystemPlatform> system_ = MakeSystemPlatform();
};

TEST_F(SharedReads, TwoReadersThroughAPatientShare) {
  const std::unique_ptr<BoundedShare> share = BoundedShare::Patient(
      *system_,
      [](const std::string& path) { ADD_FAILURE() << "waited for " << path; });
  uint32_t error = 0;
  const std::unique_ptr<File> file = share->platform().files().OpenFile(
      path_, FileAccess::kRead, FileShare::kRead, FileCreation::kOpenExisting,
      &error);
  ASSERT_TRUE(file) << error;
  ReadFromTwoThreads(*file);
}

TEST_F(SharedReads, TwoReadersThroughABoundedShare) {
  BoundedShare share(*system_, folder_ + "/");
  uint32_t error = 0;
  const std::unique_ptr<File> file = share.platform().files().OpenFile(
      path_, FileAccess::kRead, FileShare::kRead, FileCreation::kOpenExisting,
      &error);
  ASSERT_TRUE(file) << error;
  ReadFromTwoThreads(*file);
  EXPECT_FALSE(share.given_up());
}

}  // namespace
}  // namespace zelmora
