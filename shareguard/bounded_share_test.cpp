#include "shareguard/bounded_share.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/fake_platform.h"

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

// Every kind of call on the share, each as the first call of a start.
const struct {
  const char* name;
  std::function<uint32_t(Platform&)> call;
} kShareCalls[] = {
    {"attributes",
     [](Platform& p) {
       uint32_t attributes = 0;
       return p.GetAttributes(kOnShare, &attributes);
     }},
    {"length",
     [](Platform& p) {
       uint64_t length = 0;
       return p.FileLength(kOnShare, &length);
     }},
    {"stamp",
     [](Platform& p) {
       FileStamp stamp;
       return p.GetFileStamp(kOnShare, &stamp);
     }},
    {"open",
     [](Platform& p) {
       uint32_t error = 0;
       p.OpenFile(kOnShare, FileAccess::kRead, FileShare::kRead,
                  FileCreation::kOpenExisting, &error);
       return error;
     }},
    {"find",
     [](Platform& p) {
       return p.FindFiles("N:\\share\\*").empty() ? kErrorNetworkTimeout : 0u;
     }},
    {"copy",
     [](Platform& p) {
       ShellOperation copy{2, kOnShare, "C:\\Zelmora\\zelmora.mde_", true, 0};
       return static_cast<uint32_t>(p.ShellFileOperation(copy).result);
     }},
};

TEST(BoundedShare, GivesUpOnACallThatDoesNotAnswerAndFailsTheRestAtOnce) {
  for (const auto& first : kShareCalls) {
    SCOPED_TRACE(first.name);
    SilentServer server;
    BoundedShare share(server.fake, kFolder);
    const uint64_t began = server.fake.clock_ms;
    EXPECT_NE(first.call(share), 0u);
    EXPECT_TRUE(share.given_up());
    const int reached = server.calls_on_share;
    for (const auto& later : kShareCalls) {
      EXPECT_EQ(later.call(share), kErrorNetworkTimeout) << later.name;
    }
    EXPECT_EQ(server.calls_on_share, reached);
    EXPECT_LE(server.fake.clock_ms - began, kShareBoundMs);
    uint32_t attributes = 0;
    EXPECT_EQ(share.GetAttributes(kLocal, &attributes), 0u);
  }
}

TEST(BoundedShare, FailingCallsShareTheBudgetAndAnswersCostNothing) {
  SilentServer server;
  server.hang = false;
  server.wait_ms = 2000;
  BoundedShare share(server.fake, kFolder);
  uint64_t length = 0;
  EXPECT_EQ(share.FileLength(kOnShare, &length), kErrorIoDevice);
  EXPECT_EQ(share.FileLength(kOnShare, &length), kErrorIoDevice);
  EXPECT_FALSE(share.given_up());
  EXPECT_EQ(share.remaining_ms(), 1000u);
  // The third waits no longer than what was left.
  EXPECT_NE(share.FileLength(kOnShare, &length), 0u);
  EXPECT_TRUE(share.given_up());
  EXPECT_EQ(server.fake.worker_waits.back(), 1000u);
  EXPECT_EQ(share.FileLength(kOnShare, &length), kErrorNetworkTimeout);
  EXPECT_EQ(server.calls_on_share, 3);

  FakePlatform slow;
  slow.AddDirectory("N:\\share");
  slow.PutFile(kOnShare, "master");
  slow.clock_step_ms = 700;
  BoundedShare answering(slow, kFolder);
  for (int i = 0; i < 20; ++i) {
    ASSERT_EQ(answering.FileLength(kOnShare, &length), 0u);
  }
  EXPECT_EQ(answering.remaining_ms(), kShareBoundMs);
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
  std::unique_ptr<File> file =
      share.OpenFile(kOnShare, FileAccess::kRead, FileShare::kRead,
                     FileCreation::kOpenExisting, &error);
  ASSERT_TRUE(file);
  char buffer[6] = {'u', 'n', 't', 'o', 'l', 'd'};
  size_t got = 99;
  EXPECT_EQ(file->ReadAt(0, buffer, sizeof buffer, &got), kErrorNetworkTimeout);
  EXPECT_EQ(got, 0u);
  EXPECT_EQ(std::string(buffer, 6), "untold");
  EXPECT_TRUE(share.given_up());
}

TEST(BoundedShare, ACopyThatStillReceivesDataIsNotWaiting) {
  FakePlatform fake;
  fake.AddDirectory("N:\\share");
  fake.AddDirectory("C:\\Zelmora");
  fake.PutFile(kOnShare, "master");
  const std::string to = "C:\\Zelmora\\zelmora.mde_";
  int slices = 0;
  // Each look at the destination finds it longer, for a minute of slices.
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
  ShellOperation copy{2, kOnShare, to, true, 0};
  EXPECT_EQ(share.ShellFileOperation(copy).result,
            static_cast<int>(kErrorNetworkTimeout));
  // A minute of growth, then the bound once it stood still.
  EXPECT_GE(fake.clock_ms - began, 59000u);
  EXPECT_LE(fake.clock_ms - began, 60000u + kShareBoundMs + 250);
  EXPECT_TRUE(share.given_up());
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
  EXPECT_EQ(share->FileLength(kOnShare, &length), kErrorIoDevice);
  EXPECT_EQ(share->FileLength(kOnShare, &length), kErrorIoDevice);
  EXPECT_FALSE(share->given_up());
  EXPECT_EQ(said, std::vector<std::string>{kOnShare});
  EXPECT_EQ(server.calls_on_share, 2);
}

}  // namespace
}  // namespace zelmora
