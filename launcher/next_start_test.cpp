// The prediction against the start itself: for each situation the
// prediction changes nothing, and the start then does what it said.
#include "launcher/next_start.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "closure/closure_file.h"
#include "common/registry_text.h"
#include "concealed/concealed_values.h"
#include "digest/content_digest.h"
#include "digest/digest_file.h"
#include "launcher/form_load_for_tests.h"
#include "launcher/messages.h"
#include "launcher/request_code.h"
#include "launcher/startup.h"
#include "launcher/version_db_for_tests.h"
#include "platform/fake_platform.h"
#include "startrecord/start_record.h"

namespace zelmora {
namespace {

const char kAccess[] = "C:\\Access\\MSACCESS.EXE";
const char kAccessKey[] =
    "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Office\\8.0\\Access\\BidiEx32\\"
    "Application";
const char kLocal[] = "C:\\Zelmora\\zelmora.mde";
const char kNetwork[] = "N:\\share\\zelmora.mde";
const char kRecord[] = "N:\\share\\starts\\PC-01@staff.txt";
// Only its folder counts for the version check.
const char kRequested[] = "N:\\share\\other.mdb";

std::string Sz(const std::string& text) { return text + '\0'; }

// Everything a start may change, to show that a prediction changed none
// of it.
struct Snapshot {
  std::vector<std::pair<std::string, std::string>> files;
  std::vector<uint32_t> attributes;
  std::vector<std::string> values;
  size_t starts = 0, messages = 0;

  static Snapshot Of(FakePlatform& fake) {
    Snapshot s;
    for (const std::string& path :
         {WorkgroupPath(fake), std::string(kLocal), std::string(kNetwork)}) {
      FakePlatform::FileData* data = fake.FindFile(path);
      s.files.push_back({path, data ? data->bytes : "<none>"});
      s.attributes.push_back(data ? data->attributes : 0);
    }
    for (const char* name : {"OPE", "OPE1", "New"}) {
      s.values.push_back(fake.HasRegValue(kSettingsKey, name)
                             ? fake.RegData(kSettingsKey, name)
                             : "<none>");
    }
    s.starts = fake.starts.size();
    s.messages = fake.messages.size();
    return s;
  }
  bool operator==(const Snapshot& o) const {
    return files == o.files && attributes == o.attributes &&
           values == o.values && starts == o.starts && messages == o.messages;
  }
};

struct Situation {
  const char* name;
  std::function<void(FakePlatform&)> arrange;
  StartOutcome outcome;
  std::vector<std::string> message_ids;
};

void Install(FakePlatform& fake) {
  fake.PutFile(WorkgroupPath(fake), std::string(4096, 'w'));
  fake.PutRegValue(kAccessKey, "Path", Sz(kAccess));
  fake.AddDirectory("N:\\share");
  fake.AddDirectory("N:\\share\\starts");
  // "pat" of the version check and "Pat" of a request are one value.
  fake.PutRegValue(kSettingsKey, "pat", Sz(kRequested));
  fake.PutFile(kLocal, VersionDb("3"));
  fake.PutFile(kNetwork, VersionDb("3"));
  fake.PutRegValue(kSettingsKey, "OPE1", Sz("1"));
}

void Request(FakePlatform& fake, bool today) {
  const Date day = today ? fake.today : Date{2026, 1, 2};
  fake.PutRegValue(kSettingsKey, "OPE", Sz(RequestCode(day)));
}

// Closed until `until` ("" for no time), by the fake's clock at 08:15:02.
void Close(FakePlatform& fake, const std::string& until) {
  Closure closure;
  closure.message = "مغلق للصيانة";
  closure.has_until = !until.empty();
  if (closure.has_until) ParseClosureUntil(until, &closure.until);
  fake.PutFile("N:\\share\\zelmora.closed", FormatClosure(closure));
}

// Version 4 published as the master, its digest entry beside it unless
// the digest file is still on its way (it then names version 3 only).
void PublishFour(FakePlatform& fake, bool entry_arrived) {
  fake.PutFile(kNetwork, VersionDb("4"));
  FileStamp stamp;
  fake.GetFileStamp(kNetwork, &stamp);
  const std::string three = VersionDb("3");
  DigestEntry previous{
      {three.size(), stamp.last_write - 1}, 3, DigestOf(three)};
  std::vector<DigestEntry> entries = {previous};
  if (entry_arrived) {
    entries.push_back({stamp, 4, DigestOf(fake.FileBytes(kNetwork))});
  }
  fake.PutFile(DigestFilePath(kNetwork), DigestFileText(entries));
}

TEST(NextStart, PredictsWhatTheStartThenDoesAndChangesNothing) {
  using O = StartOutcome;
  const std::vector<Situation> situations = {
      {"all current", [](FakePlatform&) {}, O::kStarted, {}},
      {"workgroup file missing",
       [](FakePlatform& f) { f.DeleteFile(WorkgroupPath(f)); },
       O::kM1,
       {"M1"}},
      {"workgroup file hidden",
       [](FakePlatform& f) {
         f.SetAttributes(WorkgroupPath(f), kAttrHidden | kAttrArchive);
       },
       O::kM1,
       {"M1"}},
      {"workgroup file read-only",
       [](FakePlatform& f) {
         f.SetAttributes(WorkgroupPath(f), kAttrReadOnly);
         Request(f, false);
       },
       O::kStarted,
       {}},
      {"Access not registered",
       [](FakePlatform& f) {
         f.PutRegValue(kAccessKey, "Path", Sz("  "));
         Request(f, true);
       },
       O::kM2,
       {"M2"}},
      {"workgroup file held by another program",
       [](FakePlatform& f) {
         f.FindFile(WorkgroupPath(f))->held_exclusively = true;
         Request(f, true);
       },
       O::kFailed,
       {"failure"}},
      {"local copy held by Access, request pending",
       [](FakePlatform& f) {
         f.FindFile(kLocal)->held_exclusively = true;
         f.PutFile(kNetwork, VersionDb("4"));
         Request(f, true);
       },
       O::kM5,
       {"M5"}},
      {"another start of this workstation is updating",
       [](FakePlatform& f) {
         std::set<std::string> held;
         {
           uint32_t error = 0;
           const auto lock = LockLocalCopy(f, kLocal, &error);
           held = f.held_locks;
         }
         f.held_locks = held;
         f.PutFile(kNetwork, VersionDb("4"));
       },
       O::kM5,
       {"M5"}},
      {"network copy newer",
       [](FakePlatform& f) { f.PutFile(kNetwork, VersionDb("10")); },
       O::kUpdated,
       {"notice"}},
      {"local copy missing",
       [](FakePlatform& f) {
         f.DeleteFile(kLocal);
         f.PutFile(kNetwork, VersionDb("1"));
       },
       O::kUpdated,
       {"notice"}},
      {"local copy and network copy missing",
       [](FakePlatform& f) {
         f.DeleteFile(kLocal);
         f.DeleteFile(kNetwork);
       },
       O::kM3,
       {"M3"}},
      {"local copy hidden, nothing to update",
       [](FakePlatform& f) { f.SetAttributes(kLocal, kAttrHidden); },
       O::kM3,
       {"M3"}},
      {"local copy hidden, update due",
       [](FakePlatform& f) {
         f.SetAttributes(kLocal, kAttrHidden);
         f.PutFile(kNetwork, VersionDb("4"));
       },
       O::kUpdated,
       {"notice"}},
      {"today's request",
       [](FakePlatform& f) { Request(f, true); },
       O::kRequest,
       {}},
      {"today's request and an update",
       [](FakePlatform& f) {
         Request(f, true);
         f.PutFile(kNetwork, VersionDb("4"));
       },
       O::kRequest,
       {"notice"}},
      {"workgroup file gone by the second look",
       [](FakePlatform& f) {
         // Only that look doubles the backslash in front of the name.
         const std::string second = "\\\\" + WorkgroupName(f);
         f.fault = [second](FakeOperation op, const std::string& path) {
           return op == FakeOperation::kFind &&
                          path.find(second) != std::string::npos
                      ? 2u
                      : 0u;
         };
       },
       O::kM4,
       {"M4"}},
      {"newer network copy with its digest entry",
       [](FakePlatform& f) { PublishFour(f, true); },
       O::kUpdated,
       {"notice"}},
      {"newer network copy whose digest entry is still on its way",
       [](FakePlatform& f) { PublishFour(f, false); },
       O::kStarted,
       {}},
      {"newer network copy beside a damaged digest file",
       [](FakePlatform& f) {
         PublishFour(f, true);
         f.FindFile(DigestFilePath(kNetwork))->bytes[25] ^= 1;
       },
       O::kStarted,
       {}},
      {"no local copy, the network copy's entry on its way",
       [](FakePlatform& f) {
         PublishFour(f, false);
         f.DeleteFile(kLocal);
       },
       O::kM3,
       {"M3"}},
      {"yesterday's request",
       [](FakePlatform& f) { Request(f, false); },
       O::kStarted,
       {}},
      {"closed, with yesterday's request and an update due",
       [](FakePlatform& f) {
         Close(f, "2026-12-13 08:16");
         Request(f, false);
         f.PutFile(kNetwork, VersionDb("4"));
       },
       O::kClosed,
       {"closed"}},
      {"closed, with today's request",
       [](FakePlatform& f) {
         Close(f, "");
         Request(f, true);
       },
       O::kRequest,
       {}},
      {"closure expired",
       [](FakePlatform& f) { Close(f, "2026-12-13 08:15"); },
       O::kStarted,
       {}},
      {"closure file damaged",
       [](FakePlatform& f) { f.PutFile("N:\\share\\zelmora.closed", ""); },
       O::kClosed,
       {"closed"}},
  };
  for (const Situation& s : situations) {
    SCOPED_TRACE(s.name);
    FakePlatform fake;
    Install(fake);
    s.arrange(fake);

    const Snapshot before = Snapshot::Of(fake);
    const NextStart next = PredictNextStart(fake, "C:\\Zelmora\\");
    EXPECT_TRUE(Snapshot::Of(fake) == before) << "the prediction changed it";
    EXPECT_EQ(next.outcome, s.outcome) << StartOutcomeName(next.outcome);
    std::vector<std::string> ids;
    for (const ExpectedMessage& m : next.messages) ids.push_back(m.id);
    EXPECT_EQ(ids, s.message_ids);

    RunFormLoad(fake);
    StartRecord record;
    ASSERT_TRUE(ParseStartRecord(fake.FileBytes(kRecord), &record));
    EXPECT_EQ(record.outcome, next.outcome) << StartOutcomeName(record.outcome);
    if (!next.update_held_back.empty()) {
      EXPECT_EQ(record.error, next.version_error);
      EXPECT_EQ(record.local_after, record.local_before);
    }
    ASSERT_EQ(fake.messages.size(), next.messages.size());
    for (size_t i = 0; i < next.messages.size(); ++i) {
      EXPECT_EQ(fake.messages[i].text, next.messages[i].text);
      EXPECT_EQ(fake.messages[i].flags, next.messages[i].flags);
    }
    const bool started = StartsAccess(next.outcome);
    ASSERT_EQ(fake.starts.size(), started ? 1u : 0u);
    if (started) {
      const std::string& line = fake.starts[0].command_line;
      EXPECT_NE(line.find("  " + next.started_database + " /excl"),
                std::string::npos);
    }
    EXPECT_EQ(!fake.HasRegValue(kSettingsKey, "OPE1"), next.request_removed);
  }
}

// The start runs dry: an update that is due is taken to succeed, and of a
// master of megabytes only its version is read: nothing is fetched, and no
// digest worked out.
TEST(NextStart, AnUpdateDueReadsOnlyTheMastersVersion) {
  FakePlatform fake;
  Install(fake);
  PublishFour(fake, true);
  const std::string large = VersionDb("4") + std::string(8 << 20, 'm');
  fake.PutFile(kNetwork, large);
  FileStamp stamp;
  fake.GetFileStamp(kNetwork, &stamp);
  fake.PutFile(DigestFilePath(kNetwork),
               DigestFileText({{stamp, 4, DigestOf(large)}}));
  std::vector<std::string> copies;
  fake.shell = [&](const ShellOperation& op) {
    copies.push_back(op.from);
    return ShellOutcome{};
  };
  const uint64_t before = fake.bytes_read;
  const NextStart next = PredictNextStart(fake, "C:\\Zelmora\\");
  EXPECT_EQ(next.outcome, StartOutcome::kUpdated);
  EXPECT_LT(fake.bytes_read - before, 256u << 10);
  EXPECT_TRUE(copies.empty());
  EXPECT_FALSE(fake.HasFile("C:\\Zelmora\\zelmora.mde_"));
}

TEST(NextStart, ReportsTheFactsBehindTheDecision) {
  FakePlatform fake;
  Install(fake);
  fake.PutFile(kNetwork, VersionDb("4.5"));
  Request(fake, false);
  const NextStart next = PredictNextStart(fake, "C:\\Zelmora\\");
  EXPECT_TRUE(next.workgroup_found);
  EXPECT_TRUE(next.header_restorable);
  EXPECT_EQ(next.access.path, kAccess);
  EXPECT_EQ(next.access.value_name, "Path");
  EXPECT_FALSE(next.access_program_exists);
  EXPECT_EQ(next.pat, kRequested);
  EXPECT_EQ(next.paths.network, kNetwork);
  EXPECT_EQ(next.paths.local, kLocal);
  EXPECT_EQ(next.versions.local.number, 3);
  EXPECT_EQ(next.network_seen.number, 4.5);
  EXPECT_TRUE(next.versions.UpdateDue());
  EXPECT_TRUE(next.request_pending);
  EXPECT_FALSE(next.request_valid);
  EXPECT_EQ(next.request_database, kRequested);
  EXPECT_EQ(next.version_error, "");

  // With the local copy in use the start reads no further, but support
  // still sees the network copy.
  fake.FindFile(kLocal)->held_exclusively = true;
  const NextStart held = PredictNextStart(fake, "C:\\Zelmora\\");
  EXPECT_TRUE(held.versions.local_in_use);
  EXPECT_FALSE(held.versions.network_read);
  EXPECT_TRUE(held.network_seen_read);
  EXPECT_EQ(held.network_seen.number, 4.5);

  // Why the workgroup file is not found.
  for (const auto& [attributes, problem] :
       std::vector<std::pair<uint32_t, std::string>>{
           {kAttrHidden, "hidden"},
           {kAttrSystem, "system"},
           {kAttrHidden | kAttrSystem, "hidden and system"}}) {
    fake.SetAttributes(WorkgroupPath(fake), attributes);
    EXPECT_EQ(PredictNextStart(fake, "C:\\Zelmora\\").workgroup_problem,
              problem);
  }
  fake.DeleteFile(WorkgroupPath(fake));
  EXPECT_EQ(PredictNextStart(fake, "C:\\Zelmora\\").workgroup_problem,
            "missing");
}

}  // namespace
}  // namespace zelmora
