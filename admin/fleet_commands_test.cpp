// fleet, close and open against the in-memory platform; under Wine they
// run on a real share (tests/wine/test_fleet.py).
#include <gtest/gtest.h>

#include <algorithm>

#include "admin/command.h"
#include "admin/command_runner_for_tests.h"
#include "admin/folder_lock.h"
#include "closure/closure_file.h"
#include "common/text.h"
#include "launcher/messages.h"
#include "launcher/version_db_for_tests.h"
#include "platform/fake_platform.h"
#include "platform/paths.h"
#include "startrecord/start_record.h"

namespace zelmora::admin {
namespace {

const char kFolder[] = "N:\\net";
const char kStarts[] = "N:\\net\\starts";

void Record(FakePlatform& fake, const std::string& computer,
            StartOutcome outcome, std::optional<double> local,
            const std::string& error = "", uint64_t offline_starts = 0) {
  StartRecord record;
  record.offline_starts = offline_starts;
  if (offline_starts) {
    record.offline_last = LocalTime{2026, 12, 12, 17, 5, 0, 0, 180};
  }
  record.computer = computer;
  record.user = "staff";
  record.time = LocalTime{2026, 12, 13, 8, 0, 0, 0, 180};
  record.local_after = local;
  record.network = 4;
  record.outcome = outcome;
  record.error = error;
  fake.PutFile(std::string(kStarts) + "\\" + computer + "@staff.txt",
               FormatStartRecord(record));
}

class FleetCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fake.AddDirectory(kFolder);
    fake.AddDirectory(kStarts);
    fake.PutFile("N:\\net\\zelmora.mde", VersionDb("4"));
    Record(fake, "PC-A", StartOutcome::kStarted, 4);
    // Twice it started while the file server was down.
    Record(fake, "PC-B", StartOutcome::kStarted, 3, "", 2);
    Record(fake, "حاسوب-ج", StartOutcome::kM2, std::nullopt);
    fake.PutFile("N:\\net\\starts\\notes.txt", "a note\r\n");
    // A start ended while writing leaves its working file; not a record,
    // nor one an earlier release's launcher left.
    fake.PutFile("N:\\net\\starts\\PC-A@staff.txt.tmp", "zelmora start");
    fake.PutFile("N:\\net\\starts\\PC-B@staff.txt.new", "zelmora start");
    fake.now = LocalTime{2026, 12, 21, 8, 0, 0, 0, 180};
  }
  FakePlatform fake;
};

TEST_F(FleetCommandsTest, TextSummaryThenOneLineEachAttentionFirst) {
  const CommandOutcome run = RunCommand(fake, {"fleet", kFolder});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out,
            "3 workstations: 1 on the master's version 4, 1 behind it, 1 "
            "failing, 3 not started for 7 days\n"
            "حاسوب-ج  staff  2026-12-13 08:00:00 +03:00  -  m2\n"
            "PC-B     staff  2026-12-13 08:00:00 +03:00  3  started    2 "
            "starts without the share, the last 2026-12-12 17:05:00 +03:00\n"
            "PC-A     staff  2026-12-13 08:00:00 +03:00  4  started\n"
            "unreadable: NOTES.TXT\n");
  const CommandOutcome fresh =
      RunCommand(fake, {"fleet", kFolder, "--stale-days", "9"});
  EXPECT_NE(fresh.out.find(", 0 not started for 9 days\n"), std::string::npos)
      << fresh.out;
}

TEST_F(FleetCommandsTest, JsonHasTheDocumentedMembers) {
  Closure closure;
  closure.message = "مغلق";
  closure.has_until = true;
  closure.until = ClosureUntil{2026, 12, 22, 7, 0};
  fake.PutFile("N:\\net\\zelmora.closed", FormatClosure(closure));
  const CommandOutcome run = RunCommand(fake, {"fleet", kFolder, "--json"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out,
            "{\n"
            "  \"master\": {\n"
            "    \"version\": 4,\n"
            "    \"date\": \"2026-01-15\"\n"
            "  },\n"
            "  \"closed\": {\n"
            "    \"message\": \"مغلق\",\n"
            "    \"until\": \"2026-12-22 07:00\"\n"
            "  },\n"
            "  \"workstations\": [\n"
            "    {\n"
            "      \"computer\": \"حاسوب-ج\",\n"
            "      \"user\": \"staff\",\n"
            "      \"time\": \"2026-12-13 08:00:00 +03:00\",\n"
            "      \"local_version\": null,\n"
            "      \"net_version\": 4,\n"
            "      \"outcome\": \"m2\",\n"
            "      \"error\": \"\",\n"
            "      \"offline_starts\": 0,\n"
            "      \"offline_last\": null,\n"
            "      \"behind\": false,\n"
            "      \"failing\": true,\n"
            "      \"stale\": true\n"
            "    },\n"
            "    {\n"
            "      \"computer\": \"PC-B\",\n"
            "      \"user\": \"staff\",\n"
            "      \"time\": \"2026-12-13 08:00:00 +03:00\",\n"
            "      \"local_version\": 3,\n"
            "      \"net_version\": 4,\n"
            "      \"outcome\": \"started\",\n"
            "      \"error\": \"\",\n"
            "      \"offline_starts\": 2,\n"
            "      \"offline_last\": \"2026-12-12 17:05:00 +03:00\",\n"
            "      \"behind\": true,\n"
            "      \"failing\": false,\n"
            "      \"stale\": true\n"
            "    },\n"
            "    {\n"
            "      \"computer\": \"PC-A\",\n"
            "      \"user\": \"staff\",\n"
            "      \"time\": \"2026-12-13 08:00:00 +03:00\",\n"
            "      \"local_version\": 4,\n"
            "      \"net_version\": 4,\n"
            "      \"outcome\": \"started\",\n"
            "      \"error\": \"\",\n"
            "      \"offline_starts\": 0,\n"
            "      \"offline_last\": null,\n"
            "      \"behind\": false,\n"
            "      \"failing\": false,\n"
            "      \"stale\": true\n"
            "    }\n"
            "  ],\n"
            "  \"unreadable\": [\n"
            "    \"NOTES.TXT\"\n"
            "  ]\n"
            "}\n");
}

TEST_F(FleetCommandsTest, ClosuresExpiredOrUnreadableAndAMasterThatIsNot) {
  Closure closure;
  closure.message = "first line\r\nsecond";
  closure.has_until = true;
  closure.until = ClosureUntil{2026, 12, 20, 7, 0};
  fake.PutFile("N:\\net\\zelmora.closed", FormatClosure(closure));
  CommandOutcome text = RunCommand(fake, {"fleet", kFolder});
  EXPECT_NE(text.out.find("\nclosure expired at 2026-12-20 07:00, it holds "
                          "nothing back: first line\n"),
            std::string::npos)
      << text.out;
  CommandOutcome json = RunCommand(fake, {"fleet", kFolder, "--json"});
  EXPECT_NE(json.out.find("\"closed\": null"), std::string::npos);

  fake.PutFile("N:\\net\\zelmora.closed", "damaged");
  fake.DeleteFile("N:\\net\\zelmora.mde");
  json = RunCommand(fake, {"fleet", kFolder, "--json"});
  EXPECT_NE(json.out.find(std::string("\"message\": \"") +
                          messages::kClosedUnreadable +
                          "\",\n    \"until\": "
                          "null"),
            std::string::npos)
      << json.out;
  EXPECT_NE(json.out.find("\"version\": null,\n    \"date\": null"),
            std::string::npos);
  text = RunCommand(fake, {"fleet", kFolder});
  EXPECT_EQ(text.out.rfind("3 workstations: the master's version cannot be "
                           "read (",
                           0),
            0u)
      << text.out;
}

TEST_F(FleetCommandsTest, ErrorsAreOneLineWithTheirExitStatus) {
  FakePlatform bare;
  bare.AddDirectory(kFolder);
  const struct {
    FakePlatform* platform;
    std::vector<std::string> words;
    int status;
    const char* reason;
  } cases[] = {
      {&fake, {"fleet"}, 2, "expected NETFOLDER"},
      {&fake, {"fleet", kFolder, "--stale-days", "0"}, 2, "--stale-days"},
      {&fake, {"fleet", kFolder, "--stale-days", "x"}, 2, "--stale-days"},
      {&fake, {"fleet", kFolder, "--colour"}, 2, "unknown option"},
      {&fake, {"fleet", "N:\\nowhere"}, 1, "is not a folder"},
      {&bare, {"fleet", kFolder}, 1, "start records are off"},
      {&fake, {"close", kFolder}, 2, "needs --message"},
      {&fake, {"close", kFolder, "--message", " "}, 2, "empty"},
      {&fake,
       {"close", kFolder, "--message", "x", "--until", "tomorrow"},
       2,
       "YYYY-MM-DD HH:MM"},
      {&fake,
       {"close", kFolder, "--message", "x", "--until", "2026-02-30 10:00"},
       2,
       "YYYY-MM-DD HH:MM"},
      {&fake, {"close", "N:\\nowhere", "--message", "x"}, 1, "not a folder"},
      {&fake, {"open"}, 2, "expected NETFOLDER"},
      {&fake, {"open", "N:\\nowhere"}, 1, "not a folder"},
  };
  for (const auto& c : cases) {
    const CommandOutcome run = RunCommand(*c.platform, c.words);
    EXPECT_EQ(run.status, c.status) << c.words.back();
    EXPECT_EQ(run.out, "") << c.words.back();
    EXPECT_NE(run.err.find(c.reason), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
  }
  EXPECT_FALSE(fake.HasFile("N:\\net\\zelmora.closed"));
}

TEST_F(FleetCommandsTest, CloseAndOpen) {
  CommandOutcome run =
      RunCommand(fake, {"close", kFolder, "--message", "مغلق\nللجرد", "--until",
                        "2026-12-22 07:30"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out,
            "closed: every start shows the message until 2026-12-22 07:30 by "
            "the workstation's clock; a start with today's request still "
            "opens the network database\n");
  ClosureRead read = ReadClosureFile(fake, "N:\\net\\zelmora.closed");
  ASSERT_EQ(read.state, ClosureRead::State::kReadable);
  EXPECT_EQ(read.closure.message, "مغلق\r\nللجرد");

  // A time already past is written, and said.
  run = RunCommand(fake, {"close", kFolder, "--message", "x", "--until",
                          "2026-12-21 07:59"});
  EXPECT_EQ(run.status, 0);
  EXPECT_NE(run.out.find("note: 2026-12-21 07:59 has passed"),
            std::string::npos);

  // Working files a close ended midway left, this release's and an
  // earlier one's, go with the closure.
  fake.PutFile("N:\\net\\zelmora.closed.tmp", "zelmora closure 1");
  fake.PutFile("N:\\net\\zelmora.closed.new", "zelmora closure 1");
  run = RunCommand(fake, {"open", kFolder});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "opened: starts run as before\n");
  EXPECT_FALSE(fake.HasFile("N:\\net\\zelmora.closed"));
  EXPECT_FALSE(fake.HasFile("N:\\net\\zelmora.closed.tmp"));
  EXPECT_FALSE(fake.HasFile("N:\\net\\zelmora.closed.new"));
  run = RunCommand(fake, {"open", kFolder});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "open: it was not closed\n");

  fake.PutFile("N:\\net\\zelmora.closed", "x", kAttrReadOnly);
  run = RunCommand(fake, {"open", kFolder});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("it stays closed"), std::string::npos);
}

// Records and file names come from every user: nothing in them reaches
// the terminal unescaped, widens the view beyond the writer's bounds, or
// makes --json anything but valid UTF-8.
TEST_F(FleetCommandsTest, RecordsAreShownEscapedAndBounded) {
  Record(fake, "PC-C", StartOutcome::kFailed, 4,
         "\xC2\x9B"
         "2J \xE2\x80\xAE"
         "desrever \xC2\x85" +
             std::string(3000, 'e'));
  fake.PutFile("N:\\net\\starts\\PC-\xFF@staff.txt", "x");
  fake.PutFile("N:\\net\\starts\\PC-\x1B[2J@staff.txt", "x");

  const CommandOutcome text = RunCommand(fake, {"fleet", kFolder});
  EXPECT_EQ(text.status, 0) << text.err;
  EXPECT_NE(text.out.find("\\u009b2J \\u202edesrever \\u0085eee"),
            std::string::npos)
      << text.out;
  EXPECT_NE(text.out.find("unreadable: PC-\\u001b[2J@STAFF.TXT\n"),
            std::string::npos);
  EXPECT_NE(text.out.find("unreadable: PC-\\xff@STAFF.TXT\n"),
            std::string::npos);
  for (const char* hidden : {"\x1B", "\xC2\x9B", "\xE2\x80\xAE", "\xC2\x85"}) {
    EXPECT_EQ(text.out.find(hidden), std::string::npos) << hidden;
  }
  size_t longest = 0;
  for (size_t at = 0, end; at < text.out.size(); at = end + 1) {
    end = text.out.find('\n', at);
    longest = std::max(longest, end - at);
  }
  EXPECT_LE(longest, 2200u);

  const CommandOutcome json = RunCommand(fake, {"fleet", kFolder, "--json"});
  EXPECT_TRUE(IsUtf8(json.out));
  EXPECT_NE(json.out.find("\"PC-\\\\xff@STAFF.TXT\""), std::string::npos)
      << json.out;
  EXPECT_NE(json.out.find("\\u001b[2J"), std::string::npos);
  EXPECT_NE(json.out.find("\\u009b2J \\u202edesrever \\u0085"),
            std::string::npos);
}

// close and open wait for another administrator's publish, rollback, close
// or open, then refuse, changing nothing.
TEST_F(FleetCommandsTest, CloseAndOpenWaitForAnotherAdministrator) {
  fake.held_locks.insert(PathInFolder(kFolder, kFolderLockName));
  for (const std::vector<std::string>& words :
       {std::vector<std::string>{"close", kFolder, "--message", "m", "--wait",
                                 "2"},
        std::vector<std::string>{"open", kFolder, "--wait", "2"}}) {
    SCOPED_TRACE(words[0]);
    fake.slept_ms = 0;
    const CommandOutcome run = RunCommand(fake, words);
    EXPECT_EQ(run.status, kExitFailure);
    EXPECT_NE(run.err.find("another administrator's"), std::string::npos)
        << run.err;
    EXPECT_GE(fake.slept_ms, 2000u);
    EXPECT_FALSE(fake.HasFile("N:\\net\\zelmora.closed"));
  }
}

}  // namespace
}  // namespace zelmora::admin
