// A start whose file server stops answering, before the start or at any
// call of it: the start waits at most the bound for the share and goes on
// with what the workstation has.
#include <gtest/gtest.h>

#include <string>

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

// A workstation with version 3 whose share offers version 4: the start
// would update. The server stops answering at its `dies_at`-th call (from
// 0), each call from then on hanging past any wait; -1: never.
struct Workstation {
  FakePlatform fake;
  int share_calls = 0;
  int dies_at = -1;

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
    fake.shell = [this](const ShellOperation& op) -> ShellOutcome {
      if (const uint32_t error = OnShare()) {
        return {static_cast<int>(error), false};
      }
      fake.PutFile(op.to, fake.FileBytes(op.from));
      return {};
    };
  }
  uint32_t OnShare() {
    if (dies_at < 0 || share_calls++ < dies_at) return 0;
    fake.hang_this_work = true;
    return kErrorNetworkTimeout;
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

  for (int dies_at = 0; dies_at < calls; ++dies_at) {
    SCOPED_TRACE("the server stops at call " + std::to_string(dies_at));
    Workstation w;
    w.dies_at = dies_at;
    const uint64_t began = w.fake.clock_ms;
    EXPECT_EQ(RunFormLoad(w.fake), 0);
    EXPECT_LE(w.fake.clock_ms - began, kShareBoundMs);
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
}

TEST(SilentShare, StartsWithoutTheShareAreCountedInTheNextRecord) {
  Workstation w;
  const std::string offline = "C:\\Zelmora\\zelmora.offline";
  const std::string record = "N:\\share\\starts\\PC-01@staff.txt";
  w.dies_at = 0;
  for (int hour : {7, 9}) {
    w.share_calls = 0;
    w.fake.now.hour = hour;
    EXPECT_EQ(RunFormLoad(w.fake), 0);
  }
  EXPECT_FALSE(w.fake.HasFile(record));
  const OfflineStarts kept = ParseOfflineStarts(w.fake.FileBytes(offline));
  EXPECT_EQ(kept.count, 2u);
  ASSERT_TRUE(kept.last.has_value());
  EXPECT_EQ(kept.last->hour, 9);

  w.dies_at = -1;
  w.fake.now.hour = 11;
  EXPECT_EQ(RunFormLoad(w.fake), 0);
  StartRecord read;
  ASSERT_TRUE(ParseStartRecord(w.fake.FileBytes(record), &read));
  EXPECT_EQ(read.offline_starts, 2u);
  ASSERT_TRUE(read.offline_last.has_value());
  EXPECT_EQ(read.offline_last->hour, 9);
  EXPECT_EQ(read.time.hour, 11);
  EXPECT_FALSE(w.fake.HasFile(offline));

  // The next record has none to carry.
  EXPECT_EQ(RunFormLoad(w.fake), 0);
  ASSERT_TRUE(ParseStartRecord(w.fake.FileBytes(record), &read));
  EXPECT_EQ(read.offline_starts, 0u);
  EXPECT_FALSE(read.offline_last.has_value());
}

}  // namespace
}  // namespace zelmora
