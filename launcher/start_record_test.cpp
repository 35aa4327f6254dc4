// The start's record and the closure, as the startup sequence meets them.
#include "startrecord/start_record.h"

#include <gtest/gtest.h>

#include <functional>

#include "closure/closure_file.h"
#include "common/calendar.h"
#include "common/registry_text.h"
#include "common/text.h"
#include "concealed/concealed_values.h"
#include "launcher/form_load_for_tests.h"
#include "launcher/messages.h"
#include "launcher/request_code.h"
#include "launcher/start_end.h"
#include "launcher/startup.h"
#include "launcher/version_db_for_tests.h"
#include "platform/fake_platform.h"
#include "registry/reg_strings.h"
#include "shareguard/bounded_share.h"
#include "startrecord/record_file_name.h"

namespace zelmora {
namespace {

const char kLocal[] = "C:\\Zelmora\\zelmora.mde";
const char kNetwork[] = "N:\\share\\zelmora.mde";
const char kStarts[] = "N:\\share\\starts";
const char kRecord[] = "N:\\share\\starts\\PC-01@staff.txt";
const char kClosure[] = "N:\\share\\zelmora.closed";

void Install(FakePlatform& fake, bool starts_folder = true) {
  fake.PutFile(WorkgroupPath(fake), std::string(4096, 'w'));
  fake.PutRegValue(kAccessKey, "Path", Sz("C:\\Access\\MSACCESS.EXE"));
  fake.AddDirectory("N:\\share");
  if (starts_folder) fake.AddDirectory(kStarts);
  fake.PutRegValue(kSettingsKey, "pat", Sz(kNetwork));
  fake.PutRegValue(kMakerKey, "BRN", Sz("12"));
  fake.PutFile(kLocal, VersionDb("3"));
  fake.PutFile(kNetwork, VersionDb("3"));
}

int Start(FakePlatform& fake) { return RunFormLoad(fake); }

void Request(FakePlatform& fake, const Date& day) {
  fake.PutRegValue(kSettingsKey, "OPE", Sz(RequestCode(day)));
  fake.PutRegValue(kSettingsKey, "OPE1", Sz("1"));
}

void Close(FakePlatform& fake, const std::string& until) {
  Closure closure;
  closure.message = "مغلق للجرد";
  closure.has_until = !until.empty();
  if (closure.has_until) ParseClosureUntil(until, &closure.until);
  fake.PutFile(kClosure, FormatClosure(closure));
}

bool HasSecret(FakePlatform& fake, const std::string& bytes) {
  for (const std::string& secret :
       {WorkgroupName(fake), DbUser(fake), DbPassword(fake)}) {
    if (bytes.find(secret) != std::string::npos) return true;
  }
  return false;
}

TEST(StartRecordOfTheStart, EveryPathEndsWithItsRecord) {
  const struct {
    const char* name;
    std::function<void(FakePlatform&)> arrange;
    StartOutcome outcome;
    int exit_code;
    bool versions_known;
  } cases[] = {
      {"started", [](FakePlatform&) {}, StartOutcome::kStarted, 0, true},
      {"updated", [](FakePlatform& f) { f.PutFile(kNetwork, VersionDb("4")); },
       StartOutcome::kUpdated, 0, true},
      {"request", [](FakePlatform& f) { Request(f, f.today); },
       StartOutcome::kRequest, 0, true},
      {"m1", [](FakePlatform& f) { f.DeleteFile(WorkgroupPath(f)); },
       StartOutcome::kM1, 0, false},
      {"m2",
       [](FakePlatform& f) { f.PutRegValue(kAccessKey, "Path", Sz(" ")); },
       StartOutcome::kM2, 0, false},
      {"m3",
       [](FakePlatform& f) {
         f.DeleteFile(kLocal);
         f.DeleteFile(kNetwork);
       },
       StartOutcome::kM3, 0, true},
      {"m4",
       [](FakePlatform& f) {
         auto searches = std::make_shared<int>(0);
         f.fault = [searches, &f](FakeOperation op, const std::string& path) {
           return op == FakeOperation::kFind &&
                          path.find(WorkgroupName(f)) != std::string::npos &&
                          ++*searches > 1
                      ? 2u
                      : 0u;
         };
       },
       StartOutcome::kM4, 0, true},
      {"m5",
       [](FakePlatform& f) { f.FindFile(kLocal)->held_exclusively = true; },
       StartOutcome::kM5, 0, false},
      {"closed", [](FakePlatform& f) { Close(f, ""); }, StartOutcome::kClosed,
       0, false},
      {"failed",
       [](FakePlatform& f) {
         f.FindFile(WorkgroupPath(f))->held_exclusively = true;
       },
       StartOutcome::kFailed, 1, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakePlatform fake;
    Install(fake);
    fake.clock_step_ms = 3;
    c.arrange(fake);
    EXPECT_EQ(Start(fake), c.exit_code);
    const std::string bytes = fake.FileBytes(kRecord);
    EXPECT_FALSE(HasSecret(fake, bytes)) << "the record holds a secret";
    EXPECT_FALSE(fake.HasFile(std::string(kRecord) + kRecordWorkingSuffix));
    StartRecord record;
    ASSERT_TRUE(ParseStartRecord(bytes, &record)) << bytes;
    EXPECT_EQ(record.outcome, c.outcome);
    EXPECT_EQ(record.computer, "PC-01");
    EXPECT_EQ(record.user, "staff");
    EXPECT_EQ(record.launcher_version, "1.0.0");
    EXPECT_EQ(record.brn, "12");
    EXPECT_GT(record.took_ms, 0u);
    // The clock read 08:15:02 at the end; the start began before it.
    EXPECT_LE(UtcSeconds(record.time), UtcSeconds(fake.now));
    EXPECT_GE(UtcSeconds(record.time) + 1, UtcSeconds(fake.now));
    EXPECT_EQ(record.local_before.has_value(), c.versions_known);
    if (c.outcome == StartOutcome::kUpdated) {
      EXPECT_EQ(*record.local_before, 3);
      EXPECT_EQ(*record.local_after, 4);
      EXPECT_EQ(*record.network, 4);
    }
    if (c.outcome == StartOutcome::kFailed) {
      EXPECT_EQ(record.error.rfind("Error 32: ", 0), 0u) << record.error;
    }
    if (c.outcome == StartOutcome::kM3) {
      EXPECT_NE(record.error, "") << "the report's Error line";
    }
  }
}

TEST(StartRecordOfTheStart, ArabicNamesMakeTheFileName) {
  FakePlatform fake;
  Install(fake);
  fake.computer_name = "حاسوب-3";
  fake.user_name = "أحمد";
  EXPECT_EQ(Start(fake), 0);
  StartRecord record;
  ASSERT_TRUE(ParseStartRecord(
      fake.FileBytes("N:\\share\\starts\\حاسوب-3@أحمد.txt"), &record));
  EXPECT_EQ(record.user, "أحمد");
}

// Without the folder (or with a file of its name, or names that make no
// file name) the start is exactly as without records: one look, nothing
// written.
TEST(StartRecordOfTheStart, WithoutTheFolderNothingIsAttemptedBeyondOneLook) {
  const struct {
    const char* name;
    std::function<void(FakePlatform&)> arrange;
  } cases[] = {
      {"no starts folder", [](FakePlatform&) {}},
      {"starts is a file",
       [](FakePlatform& f) { f.PutFile(kStarts, "not a folder"); }},
      {"no folder named by pat",
       [](FakePlatform& f) {
         f.PutRegValue(kSettingsKey, "pat", Sz("zelmora.mde"));
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakePlatform fake;
    Install(fake, false);
    c.arrange(fake);
    std::vector<std::string> touched;
    fake.fault = [&](FakeOperation op, const std::string& path) {
      if (AsciiUpper(path).find("STARTS") != std::string::npos) {
        touched.push_back(FakeOperationName(op) + std::string(" ") + path);
      }
      return 0u;
    };
    EXPECT_EQ(Start(fake), 0);
    EXPECT_EQ(fake.starts.size(), 1u);
    EXPECT_TRUE(fake.messages.empty());
    const std::vector<std::string> one_look = {std::string("getattr ") +
                                               kStarts};
    EXPECT_EQ(touched, std::string(c.name) == "no folder named by pat"
                           ? std::vector<std::string>{}
                           : one_look);
  }
}

TEST(StartRecordOfTheStart, NamesThatMakeNoFileNameWriteNoRecord) {
  FakePlatform fake;
  Install(fake);
  fake.user_name = std::string(40, '.');
  EXPECT_EQ(Start(fake), 0);
  EXPECT_EQ(fake.starts.size(), 1u);
  EXPECT_FALSE(fake.HasFile(kRecord));
}

// A share that does not answer holds the end of the start for what is left
// of the bound at most; a system that cannot start the worker, not at all.
TEST(StartRecordOfTheStart, TheRecordIsWaitedForWithinTheBound) {
  FakePlatform fake;
  Install(fake);
  fake.workers_hang = true;
  fake.clock_step_ms = 7;
  EXPECT_EQ(Start(fake), 0);
  // The first call on the share never answers either: it is given up on
  // within the share's bound, and the record still gets its own.
  EXPECT_EQ(fake.worker_waits,
            (std::vector<uint32_t>{kShareBoundMs, kRecordBoundMs - 7}));
  EXPECT_EQ(fake.starts.size(), 1u);

  FakePlatform slow;
  Install(slow);
  slow.workers_hang = true;
  slow.clock_step_ms = kRecordBoundMs;
  EXPECT_EQ(Start(slow), 0);
  EXPECT_EQ(slow.worker_waits, std::vector<uint32_t>{kShareBoundMs});

  FakePlatform no_thread;
  Install(no_thread);
  no_thread.worker_error = 8;
  EXPECT_EQ(Start(no_thread), 0);
  EXPECT_FALSE(no_thread.HasFile(kRecord));
}

TEST(StartRecordOfTheStart, ARecordThatCannotBeWrittenChangesNothing) {
  FakePlatform fake;
  Install(fake);
  fake.fault = [](FakeOperation op, const std::string& path) {
    return op == FakeOperation::kWrite &&
                   path.find("starts") != std::string::npos
               ? 112u
               : 0u;
  };
  EXPECT_EQ(Start(fake), 0);
  EXPECT_EQ(fake.starts.size(), 1u);
  EXPECT_FALSE(fake.HasFile(kRecord));
  EXPECT_FALSE(fake.HasFile(std::string(kRecord) + kRecordWorkingSuffix));
}

// A closed start changes nothing on the workstation: no header restored, no
// update, no request removed, no Access.
TEST(ClosureOfTheStart, AClosedStartShowsTheMessageAndChangesNothing) {
  FakePlatform fake;
  Install(fake);
  Close(fake, "2026-12-13 18:00");
  fake.PutFile(kNetwork, VersionDb("4"));
  fake.SetAttributes(WorkgroupPath(fake), kAttrReadOnly);
  Request(fake, Date{2026, 12, 12});
  const std::string workgroup = fake.FileBytes(WorkgroupPath(fake));
  const std::string local = fake.FileBytes(kLocal);

  EXPECT_EQ(Start(fake), 0);
  ASSERT_EQ(fake.messages.size(), 1u);
  EXPECT_EQ(fake.messages[0].text,
            "مغلق للجرد\r\n\r\nيعاد فتح المنظومة في 2026-12-13 18:00");
  EXPECT_EQ(fake.messages[0].title, messages::kTitle);
  EXPECT_EQ(fake.messages[0].flags, 0x40u | 0x80000u | 0x100000u);
  EXPECT_TRUE(fake.starts.empty());
  EXPECT_EQ(fake.FileBytes(WorkgroupPath(fake)), workgroup);
  EXPECT_EQ(fake.FindFile(WorkgroupPath(fake))->attributes, kAttrReadOnly);
  EXPECT_EQ(fake.FileBytes(kLocal), local);
  EXPECT_TRUE(fake.HasRegValue(kSettingsKey, "OPE"));
  EXPECT_TRUE(fake.HasRegValue(kSettingsKey, "OPE1"));
  EXPECT_FALSE(fake.HasRegValue(kSettingsKey, "New"));
  StartRecord record;
  ASSERT_TRUE(ParseStartRecord(fake.FileBytes(kRecord), &record));
  EXPECT_EQ(record.outcome, StartOutcome::kClosed);
}

TEST(ClosureOfTheStart, TodaysRequestExpiryAndDamage) {
  const struct {
    const char* name;
    std::function<void(FakePlatform&)> arrange;
    const char* message;  // nullptr: Access starts
    StartOutcome outcome;
  } cases[] = {
      {"today's request is served",
       [](FakePlatform& f) {
         Close(f, "");
         Request(f, f.today);
       },
       nullptr, StartOutcome::kRequest},
      {"an expired closure holds nothing back",
       [](FakePlatform& f) { Close(f, "2026-12-13 08:15"); }, nullptr,
       StartOutcome::kStarted},
      {"no time: closed until opened", [](FakePlatform& f) { Close(f, ""); },
       "مغلق للجرد", StartOutcome::kClosed},
      {"an empty closure file",
       [](FakePlatform& f) { f.PutFile(kClosure, ""); },
       messages::kClosedUnreadable, StartOutcome::kClosed},
      {"a damaged closure file",
       [](FakePlatform& f) {
         f.PutFile(kClosure, "zelmora closure 1\r\n\x01");
       },
       messages::kClosedUnreadable, StartOutcome::kClosed},
      {"a huge closure file",
       [](FakePlatform& f) {
         f.PutFile(kClosure, std::string(kMaxClosureBytes + 1, 'x'));
       },
       messages::kClosedUnreadable, StartOutcome::kClosed},
      {"a closure file held by another program",
       [](FakePlatform& f) {
         Close(f, "");
         f.FindFile(kClosure)->held_exclusively = true;
       },
       messages::kClosedUnreadable, StartOutcome::kClosed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakePlatform fake;
    Install(fake);
    c.arrange(fake);
    EXPECT_EQ(Start(fake), 0);
    if (c.message) {
      ASSERT_EQ(fake.messages.size(), 1u);
      EXPECT_EQ(fake.messages[0].text, c.message);
      EXPECT_TRUE(fake.starts.empty());
    } else {
      EXPECT_TRUE(fake.messages.empty());
      EXPECT_EQ(fake.starts.size(), 1u);
    }
    StartRecord record;
    ASSERT_TRUE(ParseStartRecord(fake.FileBytes(kRecord), &record));
    EXPECT_EQ(record.outcome, c.outcome);
  }
}

}  // namespace
}  // namespace zelmora
