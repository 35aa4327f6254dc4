// A start whose file server stops answering, before the start or at any
// call of it: the start waits at most the bound for the share and goes on
// with what the workstation has.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "common/registry_text.h"
#include "concealed/concealed_values.h"
#include "launcher/form_load_for_tests.h"
#include "launcher/messages.h"
#include "launcher/next_start.h"
#include "launcher/start_end.h"
#include "launcher/version_db_for_tests.h"
#include "platform/fake_platform.h"
#include "registry/reg_strings.h"
#include "shareguard/bounded_share.h"
#include "startrecord/offline_starts.h"
#include "startrecord/start_record.h"

namespace zelmora {
namespace {

const char kLocal[] = "C:\\Zelmora\\zelmora.mde";
const char kNetwork[] = "N:\\share\\zelmora.mde";
const char kOffline[] = "C:\\Zelmora\\zelmora.offline";
const char kRecord[] = "N:\\share\\starts\\PC-01@staff.txt";

// A workstation with version 3 whose share offers version 4: the start
// would update. The server stops answering at its `dies_at`-th call (from
// 0), each call from then on hanging past any wait; -1: never. With
// `lag_ms`, every call on the share answers after that long.
struct Workstation {
  FakePlatform fake;
  int share_calls = 0;
  int dies_at = -1;
  int copy_at = -1;  // the call that was the shell's copy
  uint64_t lag_ms = 0;
  // The clock when Access was started.
  uint64_t access_at = 0;

  explicit Workstation(bool local_copy = true) {
    fake.PutFile(WorkgroupPath(fake), std::string(4096, 'w'));
    fake.PutRegValue(kAccessKey, "Path", Sz("C:\\Access\\MSACCESS.EXE"));
    fake.AddDirectory("N:\\share");
    fake.AddDirectory("N:\\share\\starts");
    fake.PutRegValue(kSettingsKey, "pat", Sz(kNetwork));
    if (local_copy) fake.PutFile(kLocal, VersionDb("3"));
    fake.PutFile(kNetwork, VersionDb("4"));
    fake.command_arguments = "report";
    fake.fault = [this](FakeOperation, const std::string& path) {
      return path[0] == 'N' ? OnShare() : 0u;
    };
    fake.on_start = [this](const std::string&) { access_at = fake.clock_ms; };
    fake.shell = [this](const ShellOperation& op) -> ShellOutcome {
      copy_at = share_calls;
      if (const uint32_t error = OnShare()) {
        return {static_cast<int>(error), false};
      }
      fake.PutFile(op.to, fake.FileBytes(op.from));
      return {};
    };
  }
  uint32_t OnShare() {
    // Added up: the calls of a step share one worker.
    fake.this_work_takes_ms += lag_ms;
    if (dies_at < 0 || share_calls++ < dies_at) return 0;
    fake.hang_this_work = true;
    return kErrorNetworkTimeout;
  }
  // A start at `hour` o'clock whose server does not answer from the first
  // call on.
  int StartWithoutTheShare(int hour) {
    dies_at = 0;
    share_calls = 0;
    fake.now.hour = hour;
    return RunFormLoad(fake);
  }
  std::string Report() const {
    for (const auto& box : fake.messages) {
      if (box.text.find("Error = ") != std::string::npos) return box.text;
    }
    return "";
  }
};

TEST(SilentShare, WhereverTheServerStopsTheStartEndsWithinTheBound) {
  Workstation healthy;
  healthy.dies_at = 1 << 30;
  ASSERT_EQ(RunFormLoad(healthy.fake), 0);
  ASSERT_EQ(healthy.fake.FileBytes(kLocal), VersionDb("4"));
  const int calls = healthy.share_calls;
  ASSERT_GT(calls, 5);
  ASSERT_GE(healthy.copy_at, 0);

  for (int dies_at = 0; dies_at < calls; ++dies_at) {
    SCOPED_TRACE("the server stops at call " + std::to_string(dies_at));
    Workstation w;
    w.dies_at = dies_at;
    const uint64_t began = w.fake.clock_ms;
    EXPECT_EQ(RunFormLoad(w.fake), 0);
    // A copy counts as receiving data until it has stood still a while.
    EXPECT_LE(w.fake.clock_ms - began,
              kShareBoundMs + (dies_at == healthy.copy_at ? kCopyQuietMs : 0));
    ASSERT_EQ(w.fake.starts.size(), 1u);
    EXPECT_NE(w.fake.starts[0].command_line.find(kLocal), std::string::npos);
    EXPECT_FALSE(w.fake.HasFile(std::string(kLocal) + "_"));
    const std::string local = w.fake.FileBytes(kLocal);
    const bool updated = local == VersionDb("4");
    EXPECT_TRUE(updated || local == VersionDb("3"));
    EXPECT_EQ(w.fake.HasRegValue(kSettingsKey, "New"), updated);
    // Once it is there, the new copy is the one in use, whatever the
    // record's writing meets afterwards.
    if (!updated) {
      EXPECT_NE(w.Report().find(kShareSilentError), std::string::npos);
    }
  }
}

TEST(SilentShare, AServerThatAnswersSlowlyCostsAStartTheBoundAtMost) {
  // Every call on the share answers, after a lag: the answers add up, and
  // once they reach the bound the start goes on without the share.
  for (const uint64_t lag_ms : {100u, 500u, 2000u, 5000u, 8000u}) {
    for (const bool update_due : {false, true}) {
      SCOPED_TRACE("each call answers after " + std::to_string(lag_ms) +
                   " ms, " + (update_due ? "an update due" : "nothing due"));
      Workstation w;
      if (!update_due) w.fake.PutFile(kLocal, VersionDb("4"));
      w.lag_ms = lag_ms;
      const uint64_t began = w.fake.clock_ms;
      EXPECT_EQ(RunFormLoad(w.fake), 0);
      ASSERT_EQ(w.fake.starts.size(), 1u);
      // The copy answers before it has stood still a while: its time is
      // the copy's data.
      EXPECT_LE(w.access_at - began,
                kShareBoundMs + (w.copy_at >= 0 ? lag_ms : 0));
      const std::string local = w.fake.FileBytes(kLocal);
      const bool updated = update_due && local == VersionDb("4");
      EXPECT_TRUE(local == VersionDb("4") || local == VersionDb("3"));
      EXPECT_EQ(w.fake.HasRegValue(kSettingsKey, "New"), updated);
      EXPECT_FALSE(w.fake.HasFile(std::string(kLocal) + "_"));
      if (lag_ms >= kShareBoundMs) {
        EXPECT_NE(w.Report().find(kShareSilentError), std::string::npos);
      }
      if (lag_ms <= 100) {
        EXPECT_EQ(updated, update_due);
      }
    }
  }
}

TEST(SilentShare, WithoutALocalCopyM3WithinTheBound) {
  Workstation w(false);
  w.dies_at = 0;
  const uint64_t began = w.fake.clock_ms;
  EXPECT_EQ(RunFormLoad(w.fake), 0);
  EXPECT_LE(w.fake.clock_ms - began, kShareBoundMs);
  EXPECT_TRUE(w.fake.starts.empty());
  ASSERT_FALSE(w.fake.messages.empty());
  EXPECT_EQ(w.fake.messages.back().text, messages::kM3);
  EXPECT_NE(w.Report().find(kShareSilentError), std::string::npos);
}

TEST(SilentShare, StatusGivesUpWithinTheBoundAndSaysSo) {
  Workstation w;
  NextStart next = PredictNextStart(w.fake, "C:\\Zelmora\\");
  EXPECT_TRUE(next.network_answered);
  w.dies_at = 0;
  const uint64_t began = w.fake.clock_ms;
  next = PredictNextStart(w.fake, "C:\\Zelmora\\");
  EXPECT_LE(w.fake.clock_ms - began, kShareBoundMs);
  EXPECT_FALSE(next.network_answered);
  EXPECT_EQ(next.version_error, kShareSilentError);
  EXPECT_EQ(next.outcome, StartOutcome::kStarted);

  // A server that answers slowly: status spends what a start would.
  for (const uint64_t lag_ms : {100u, 2000u}) {
    SCOPED_TRACE("each call answers after " + std::to_string(lag_ms) + " ms");
    Workstation slow;
    slow.lag_ms = lag_ms;
    const uint64_t slow_began = slow.fake.clock_ms;
    next = PredictNextStart(slow.fake, "C:\\Zelmora\\");
    EXPECT_LE(slow.fake.clock_ms - slow_began, kShareBoundMs);
    EXPECT_EQ(next.network_answered, lag_ms < 1000);
  }
}

TEST(SilentShare, StartsWithoutTheShareAreCountedInTheNextRecord) {
  Workstation w;
  for (int hour : {7, 9}) EXPECT_EQ(w.StartWithoutTheShare(hour), 0);
  EXPECT_FALSE(w.fake.HasFile(kRecord));
  const OfflineStarts kept = ParseOfflineStarts(w.fake.FileBytes(kOffline));
  EXPECT_EQ(kept.count, 2u);
  ASSERT_TRUE(kept.last.has_value());
  EXPECT_EQ(kept.last->hour, 9);

  w.dies_at = -1;
  w.fake.now.hour = 11;
  EXPECT_EQ(RunFormLoad(w.fake), 0);
  StartRecord read;
  ASSERT_TRUE(ParseStartRecord(w.fake.FileBytes(kRecord), &read));
  EXPECT_EQ(read.offline_starts, 2u);
  ASSERT_TRUE(read.offline_last.has_value());
  EXPECT_EQ(read.offline_last->hour, 9);
  EXPECT_EQ(read.time.hour, 11);
  EXPECT_FALSE(w.fake.HasFile(kOffline));

  // The next record has none to carry.
  EXPECT_EQ(RunFormLoad(w.fake), 0);
  ASSERT_TRUE(ParseStartRecord(w.fake.FileBytes(kRecord), &read));
  EXPECT_EQ(read.offline_starts, 0u);
  EXPECT_FALSE(read.offline_last.has_value());
}

TEST(SilentShare, ACopyGivenUpOnKeepsOtherStartsAwayUntilTheStartEnds) {
  Workstation w;
  const std::string fetched = std::string(kLocal) + "_";
  const std::string part = VersionDb("4").substr(0, 100);
  // The server goes away in the middle of the copy: the shell holds part
  // of the new file, and may write on while the start's process lives.
  const auto copy = w.fake.shell;
  w.fake.shell = [&](const ShellOperation& op) {
    w.fake.PutFile(op.to, part);
    w.fake.FindFile(op.to)->held_exclusively = true;
    w.fake.hang_this_work = true;
    return ShellOutcome{};
  };
  // Another start while the first one starts Access: the server is back.
  bool second_started = false;
  int second = -1;
  w.fake.on_start = [&](const std::string&) {
    if (second_started) return;
    second_started = true;
    w.dies_at = -1;
    w.fake.shell = copy;
    second = RunFormLoad(w.fake);
  };
  EXPECT_EQ(RunFormLoad(w.fake), 0);
  EXPECT_NE(w.Report().find(kShareSilentError), std::string::npos);
  // It found the local copy still taken: another copy of the system is
  // running, and neither the copy nor the new file was touched.
  ASSERT_TRUE(second_started);
  EXPECT_EQ(second, 0);
  EXPECT_EQ(w.fake.messages.back().text, messages::kM5);
  EXPECT_EQ(w.fake.FileBytes(fetched), part);
  EXPECT_EQ(w.fake.FileBytes(kLocal), VersionDb("3"));

  // Once the first start has ended, and the copy with it, the next one
  // removes what the copy left and updates.
  w.fake.FindFile(fetched)->held_exclusively = false;
  EXPECT_EQ(RunFormLoad(w.fake), 0);
  EXPECT_EQ(w.fake.FileBytes(kLocal), VersionDb("4"));
  EXPECT_FALSE(w.fake.HasFile(fetched));
}

TEST(SilentShare, AStartCarryingTheCountLosesNoneCountedMeanwhile) {
  Workstation w;
  for (int hour : {7, 9}) EXPECT_EQ(w.StartWithoutTheShare(hour), 0);
  // A start that reaches the share carries the two; while it writes its
  // record, another start cannot reach the share and counts itself.
  const auto on_share = w.fake.fault;
  bool counted = false;
  w.fake.fault = [&](FakeOperation operation, const std::string& path) {
    if (!counted && operation == FakeOperation::kWrite &&
        path.rfind("N:\\share\\starts\\", 0) == 0) {
      counted = true;
      EXPECT_EQ(w.StartWithoutTheShare(10), 0);
      w.dies_at = -1;
      w.fake.now.hour = 11;
    }
    return on_share(operation, path);
  };
  w.dies_at = -1;
  w.fake.now.hour = 11;
  EXPECT_EQ(RunFormLoad(w.fake), 0);
  ASSERT_TRUE(counted);
  StartRecord read;
  ASSERT_TRUE(ParseStartRecord(w.fake.FileBytes(kRecord), &read));
  EXPECT_EQ(read.offline_starts, 2u);
  const OfflineStarts left = ParseOfflineStarts(w.fake.FileBytes(kOffline));
  EXPECT_EQ(left.count, 1u);
  ASSERT_TRUE(left.last.has_value());
  EXPECT_EQ(left.last->hour, 10);
}

// Two starts on one fake, each on a thread of its own, taking turns: only
// the one whose turn it is touches the fake.
class Turns {
 public:
  void Give(int to) {
    const std::lock_guard<std::mutex> lock(mutex_);
    turn_ = to;
    changed_.notify_all();
  }
  void WaitFor(int me) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return turn_ == me; });
  }
  void Pass(int to, int me) {
    Give(to);
    WaitFor(me);
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int turn_ = 0;
};

TEST(SilentShare, TwoStartsWithoutTheShareAtOnceBothCount) {
  Workstation w;
  w.dies_at = 0;
  Turns turns;
  std::thread::id first;
  bool first_counting = false;
  bool second_waited = false;
  // The first start reads the count and, before it writes it back, the
  // second start comes to count too.
  w.fake.fault = [&](FakeOperation operation, const std::string& path) {
    if (path[0] == 'N') return w.OnShare();
    if (operation == FakeOperation::kOpen && path == kOffline &&
        std::this_thread::get_id() == first && !first_counting) {
      first_counting = true;
      turns.Pass(1, 0);
      first_counting = false;
    }
    return 0u;
  };
  w.fake.on_sleep = [&](uint64_t) {
    if (std::this_thread::get_id() != first && first_counting &&
        !second_waited) {
      second_waited = true;
      turns.Pass(0, 1);
    }
  };
  std::thread one([&] {
    first = std::this_thread::get_id();
    EXPECT_EQ(RunFormLoad(w.fake), 0);
    turns.Give(1);
  });
  std::thread two([&] {
    turns.WaitFor(1);
    EXPECT_EQ(RunFormLoad(w.fake), 0);
    turns.Give(0);
  });
  one.join();
  two.join();
  EXPECT_TRUE(second_waited);
  EXPECT_EQ(ParseOfflineStarts(w.fake.FileBytes(kOffline)).count, 2u);
}

}  // namespace
}  // namespace zelmora
