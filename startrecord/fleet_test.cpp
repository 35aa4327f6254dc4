#include "startrecord/fleet.h"

#include <gtest/gtest.h>

#include "platform/fake_platform.h"

namespace zelmora {
namespace {

const LocalTime kNow{2026, 12, 20, 12, 0, 0, 0, 180};

RecordRead Read(const std::string& computer, const std::string& user,
                StartOutcome outcome, std::optional<double> local,
                const LocalTime& time = {2026, 12, 20, 8, 0, 0, 0, 180}) {
  RecordRead read;
  read.file_name = computer + "@" + user + ".txt";
  read.readable = true;
  read.record.computer = computer;
  read.record.user = user;
  read.record.outcome = outcome;
  read.record.local_after = local;
  read.record.time = time;
  return read;
}

std::vector<std::string> Order(const FleetView& view) {
  std::vector<std::string> names;
  for (const FleetWorkstation& w : view.workstations) {
    names.push_back(w.record.computer);
  }
  return names;
}

TEST(FleetTest, FlagsCountsAndAttentionFirst) {
  std::vector<RecordRead> reads = {
      Read("PC-A", "u", StartOutcome::kStarted, 4),
      Read("PC-B", "u", StartOutcome::kStarted, 3),
      Read("PC-C", "u", StartOutcome::kM2, std::nullopt),
      Read("PC-D", "u", StartOutcome::kStarted, 4,
           LocalTime{2026, 12, 13, 8, 0, 0, 0, 180}),
      Read("PC-E", "u", StartOutcome::kFailed, std::nullopt),
      Read("PC-F", "u", StartOutcome::kM5, std::nullopt),
      Read("PC-G", "u", StartOutcome::kUpdated, 5),
  };
  RecordRead damaged;
  damaged.file_name = "junk.txt";
  reads.push_back(damaged);

  const FleetView view = BuildFleetView(reads, 4.0, kNow, 7);
  EXPECT_EQ(Order(view),
            (std::vector<std::string>{"PC-C", "PC-E", "PC-B", "PC-D", "PC-A",
                                      "PC-F", "PC-G"}));
  EXPECT_EQ(view.on_master, 2u);  // A and D
  EXPECT_EQ(view.behind, 1u);     // B
  EXPECT_EQ(view.ahead, 1u);      // G, after a rollback
  EXPECT_EQ(view.failing, 2u);    // C (M2) and E; M5 is not failing
  EXPECT_EQ(view.stale, 1u);      // D, 7 days and 4 hours ago
  EXPECT_EQ(view.unreadable, std::vector<std::string>{"junk.txt"});
  EXPECT_TRUE(view.workstations[2].behind);
  EXPECT_TRUE(view.workstations[3].stale);

  // Without the master's version nobody is behind; a longer bound, nobody
  // is stale.
  const FleetView unknown = BuildFleetView(reads, std::nullopt, kNow, 8);
  EXPECT_EQ(unknown.behind + unknown.on_master + unknown.stale, 0u);
}

TEST(FleetTest, EachComputerAndUserOnceTheLatestStartCounting) {
  const std::vector<RecordRead> reads = {
      Read("PC-A", "ahmad", StartOutcome::kM1, std::nullopt,
           LocalTime{2026, 12, 20, 9, 0, 0, 0, 180}),
      // Later by the clock, though earlier by its own hour: UTC counts.
      Read("pc-a", "AHMAD", StartOutcome::kStarted, 4,
           LocalTime{2026, 12, 20, 7, 0, 0, 0, 0}),
      Read("PC-A", "sara", StartOutcome::kStarted, 4),
  };
  const FleetView view = BuildFleetView(reads, 4.0, kNow, 7);
  ASSERT_EQ(view.workstations.size(), 2u);
  EXPECT_EQ(view.workstations[0].record.outcome, StartOutcome::kStarted);
  EXPECT_EQ(view.failing, 0u);
}

TEST(FleetTest, RecordFilesAreReadWithinTheirBound) {
  FakePlatform fake;
  fake.AddDirectory("N:\\net\\starts");
  StartRecord record;
  record.computer = "PC-A";
  record.user = "u";
  record.time = kNow;
  fake.PutFile("N:\\net\\starts\\good.txt", FormatStartRecord(record));
  fake.PutFile("N:\\net\\starts\\huge.txt",
               std::string(kMaxStartRecordBytes + 1, 'x'));
  fake.PutFile("N:\\net\\starts\\held.txt", FormatStartRecord(record));
  fake.FindFile("N:\\net\\starts\\held.txt")->held_exclusively = true;

  EXPECT_TRUE(
      ReadRecordFile(fake, "N:\\net\\starts\\good.txt", "good.txt").readable);
  fake.bytes_read = 0;
  EXPECT_FALSE(
      ReadRecordFile(fake, "N:\\net\\starts\\huge.txt", "huge.txt").readable);
  EXPECT_EQ(fake.bytes_read, 0u);
  EXPECT_FALSE(
      ReadRecordFile(fake, "N:\\net\\starts\\held.txt", "held.txt").readable);
  EXPECT_FALSE(
      ReadRecordFile(fake, "N:\\net\\starts\\none.txt", "none.txt").readable);
}

// Anyone who can start the application can write any record: one that
// names another workstation than its file, or lies in the future, is not
// taken (and cannot replace that workstation's real record for good).
TEST(FleetTest, RecordsNotTheirFilesOrFromTheFutureAreNotTaken) {
  struct Case {
    const char* name;
    const char* file_name;
    LocalTime time;
    bool taken;
  };
  const LocalTime today{2026, 12, 20, 8, 0, 0, 0, 180};
  const Case cases[] = {
      {"its own file", "PC-A@u.txt", today, true},
      {"its file in other letter case", "pc-a@U.TXT", today, true},
      {"another computer's file", "PC-B@u.txt", today, false},
      {"another user's file", "PC-A@v.txt", today, false},
      {"a file that is no record's name", "PC-A.txt", today, false},
      {"a day ahead of the view's clock", "PC-A@u.txt",
       LocalTime{2026, 12, 21, 12, 0, 0, 0, 180}, true},
      {"more than a day ahead", "PC-A@u.txt",
       LocalTime{2026, 12, 21, 12, 0, 1, 0, 180}, false},
      {"the year 9999", "PC-A@u.txt", LocalTime{9999, 12, 31, 23, 59, 59, 0, 0},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordRead read = Read("PC-A", "u", StartOutcome::kStarted, 4, c.time);
    read.file_name = c.file_name;
    const FleetView view = BuildFleetView({read}, 4.0, kNow, 7);
    EXPECT_EQ(view.workstations.size(), c.taken ? 1u : 0u);
    EXPECT_EQ(view.unreadable.size(), c.taken ? 0u : 1u);
  }
  // Escaped names are undone before they are compared.
  RecordRead spaced = Read("PC 07", "u", StartOutcome::kStarted, 4);
  spaced.file_name = "PC%2007@u.txt";
  EXPECT_EQ(BuildFleetView({spaced}, 4.0, kNow, 7).workstations.size(), 1u);
}

}  // namespace
}  // namespace zelmora
