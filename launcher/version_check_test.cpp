#include "launcher/version_check.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <set>

#include "common/folders.h"
#include "common/registry_text.h"
#include "concealed/concealed_values.h"
#include "digest/content_digest.h"
#include "digest/digest_file.h"
#include "engine/format.h"
#include "launcher/local_copy_update.h"
#include "launcher/messages.h"
#include "launcher/start_places.h"
#include "launcher/startup.h"
#include "platform/fake_platform.h"
#include "registry/reg_strings.h"
#include "tools/jetwrite/jet_writer.h"

namespace zelmora {
namespace {

const char kLocal[] = "C:\\Zelmora\\zelmora.mde";
const char kNetwork[] = "N:\\share\\zelmora.mde";
const char kFetched[] = "C:\\Zelmora\\zelmora.mde_";
const char kDigestFile[] = "N:\\share\\zelmora.mde.digest";

// A database whose "msysver" holds one record (or none when `ver` is
// absent and `empty` is set).
std::string VersionDb(std::optional<std::string> ver,
                      std::optional<std::string> date = "2026-01-15",
                      bool empty = false) {
  engine::WriterTable table;
  table.name = "msysver";
  table.columns = {{"ver", engine::kTypeText},
                   {"ver_date", engine::kTypeDateTime}};
  if (!empty) table.rows.push_back({ver, date});
  engine::WriterOptions options;
  options.version = 3;
  return engine::WriteJetDatabaseToString(options, {table});
}

// Steps 4 to 6 as the start runs them on the machine.
VersionCheck RunCheckVer(FakePlatform& f) {
  StartOnMachine run(f);
  return CheckVer(
      run, f,
      StartPlacesFor(AppFolder(f), GetRegString(f, kSettingsKey, "pat")));
}

// A workstation with its workgroup file, whose "pat" names the network
// copy's folder.
void ArrangeWorkstation(FakePlatform& f) {
  f.PutFile(WorkgroupPath(f), std::string(4096, 'w'));
  f.AddDirectory("N:\\share");
  f.PutRegValue(kSettingsKey, "pat", std::string(kNetwork) + '\0');
}

class VersionCheckTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ArrangeWorkstation(fake);
    fake.PutRegValue(kMakerKey, "BRN", std::string("12") + '\0');
    fake.command_arguments = "report";
  }

  // Runs the check; true when another copy of the system holds the local
  // copy: the check reads no further, and the start ends with M5.
  bool Check() { return RunCheckVer(fake).versions.local_in_use; }

  std::string Report() {
    for (const auto& message : fake.messages) {
      if (message.text.rfind("Local Path=", 0) == 0) return message.text;
    }
    return "";
  }

  std::string ReportLine(const std::string& head) {
    const std::string report = Report();
    const size_t at = report.find(head);
    if (at == std::string::npos) return "<absent>";
    const size_t end = report.find("\r\n", at);
    return report.substr(at, end == std::string::npos ? end : end - at);
  }

  bool NoticeShown() {
    for (const auto& message : fake.messages) {
      if (message.flags == messages::kUpdateNoticeFlags) return true;
    }
    return false;
  }

  FakePlatform fake;
};

TEST_F(VersionCheckTest, EqualVersionsGiveTheExactReport) {
  fake.PutFile(kLocal, VersionDb("3"));
  fake.PutFile(kNetwork, VersionDb("3"));
  EXPECT_FALSE(Check());
  const std::string dashes(30, '-');
  EXPECT_EQ(Report(),
            "Local Path=C:\\Zelmora\\zelmora.mde\r\n"
            "Net Path=N:\\share\\zelmora.mde\r\n" +
                dashes + "\r\nLocal Version=3\r\nNet Version=3\r\n" + dashes +
                "\r\nNew=N\r\n" + dashes + "\r\nError = \r\n" + dashes +
                "\r\nReg Path = HKEY_CURRENT_USER\\SOFTWARE\\ZAV\\"
                "\r\nReg Brn = 12\r\n" +
                dashes +
                "\r\nSystem Path = C:\\WINDOWS\\system32"
                "\r\nZavFile = 4096");
  EXPECT_FALSE(NoticeShown());
  EXPECT_FALSE(fake.HasRegValue(kSettingsKey, "New"));
}

TEST_F(VersionCheckTest, NewerNetworkCopyReplacesTheLocalOneAfterTheNotice) {
  fake.PutFile(kLocal, VersionDb("9", "2025-03-01"));
  const std::string newer = VersionDb("10", "2026-02-03 10:30:00");
  fake.PutFile(kNetwork, newer);
  EXPECT_FALSE(Check());
  ASSERT_TRUE(NoticeShown());
  EXPECT_EQ(fake.messages[0].text,
            "عثر البرنامج على نسخة جديدة من المنظومة\r\n\r\n"
            "النسخة الحالية رقم 9 بتاريخ 3/1/2025\r\n"
            "النسخة الجديدة رقم 10 بتاريخ 2/3/2026 10:30:00 AM\r\n\r\n"
            "سوف يتم تحديث النسخة الان");
  EXPECT_EQ(fake.FileBytes(kLocal), newer);
  EXPECT_FALSE(fake.HasFile(kFetched));
  EXPECT_EQ(fake.RegData(kSettingsKey, "New"), std::string("Y") + '\0');
  EXPECT_EQ(ReportLine("New="), "New=Y");
  EXPECT_EQ(ReportLine("Error = "), "Error = ");
}

// The shell's copy carries the master's attributes over. A read-only or
// hidden workstation copy would be refused by the next update (Windows will
// not replace a read-only file) or not found by the start (M3).
TEST_F(VersionCheckTest, UpdatedLocalCopyIsAPlainFileWhateverTheMasterCarries) {
  const std::string newer = VersionDb("4");
  for (const uint32_t master :
       {uint32_t{kAttrReadOnly}, kAttrHidden | kAttrSystem,
        kAttrReadOnly | kAttrHidden | kAttrArchive}) {
    FakePlatform f;
    ArrangeWorkstation(f);
    f.PutFile(kLocal, VersionDb("3"), kAttrReadOnly | kAttrArchive);
    f.PutFile(kNetwork, newer, master);
    RunCheckVer(f);
    EXPECT_EQ(f.FileBytes(kLocal), newer) << "master attributes " << master;
    EXPECT_EQ(f.FindFile(kLocal)->attributes &
                  (kAttrReadOnly | kAttrHidden | kAttrSystem),
              0u)
        << "master attributes " << master;
    EXPECT_FALSE(f.HasFile(kFetched));
    EXPECT_EQ(f.FindFile(kNetwork)->attributes, master)
        << "the master was touched";
  }
}

TEST_F(VersionCheckTest, VersionsCompareAsNumbers) {
  struct Case {
    std::optional<std::string> local, network;
    bool empty_local_table;
    bool update;
  };
  const Case cases[] = {
      {"9", "10", false, true},         {"10", "9", false, false},
      {"2.5b", "2.5", false, false},    {"2.5b", "2.6", false, true},
      {std::nullopt, "1", false, true}, {"", "0.5", false, true},
      {"1", "1", true, true},  // an empty table has no first record
  };
  for (const Case& c : cases) {
    fake.messages.clear();
    fake.PutFile(kLocal, VersionDb(c.local, "2026-01-01", c.empty_local_table));
    fake.PutFile(kNetwork, VersionDb(c.network));
    EXPECT_FALSE(Check());
    EXPECT_EQ(NoticeShown(), c.update)
        << c.local.value_or("null") << " vs " << c.network.value_or("null");
  }
}

TEST_F(VersionCheckTest, UnreadableNetworkCopyLeavesTheLocalOneAndSaysWhy) {
  fake.PutFile(kLocal, VersionDb("3"));
  for (const bool missing_table : {false, true}) {
    fake.messages.clear();
    if (missing_table) {
      engine::WriterTable other;
      other.name = "other";
      other.columns = {{"x", engine::kTypeLong}};
      engine::WriterOptions options;
      options.version = 3;
      fake.PutFile(kNetwork,
                   engine::WriteJetDatabaseToString(options, {other}));
    }
    EXPECT_FALSE(Check());
    EXPECT_FALSE(NoticeShown());
    EXPECT_EQ(ReportLine("Net Version="), "Net Version=0");
    EXPECT_NE(ReportLine("Error = "), "Error = ");
    EXPECT_EQ(fake.FileBytes(kLocal), VersionDb("3"));
  }
}

TEST_F(VersionCheckTest, MissingLocalCopyIsFetched) {
  fake.PutFile(kNetwork, VersionDb("1"));
  EXPECT_FALSE(Check());
  EXPECT_TRUE(NoticeShown());
  EXPECT_EQ(fake.FileBytes(kLocal), VersionDb("1"));
}

TEST_F(VersionCheckTest, LocalCopyHeldByAnotherCopyEndsWithM5) {
  fake.PutFile(kLocal, VersionDb("3"));
  fake.PutFile(kNetwork, VersionDb("4"));
  fake.FindFile(kLocal)->held_exclusively = true;
  EXPECT_TRUE(Check());
  EXPECT_TRUE(fake.messages.empty()) << "no notice, no report";
}

TEST_F(VersionCheckTest, WithoutArgumentNoReportButTheNoticeStill) {
  fake.command_arguments = "";
  fake.PutFile(kLocal, VersionDb("3"));
  fake.PutFile(kNetwork, VersionDb("4"));
  EXPECT_FALSE(Check());
  EXPECT_EQ(Report(), "");
  EXPECT_TRUE(NoticeShown());
}

TEST_F(VersionCheckTest, ReportEdges) {
  fake.PutFile(kLocal, VersionDb("3"));
  fake.PutRegValue(kSettingsKey, "pat", std::string("zelmora.mde") + '\0');
  fake.fault = [](FakeOperation op, const std::string&) {
    return op == FakeOperation::kLength ? 5u : 0u;
  };
  EXPECT_FALSE(Check());
  EXPECT_EQ(ReportLine("Net Path="), "Net Path=zelmora.mde");
  EXPECT_EQ(ReportLine("ZavFile"), "<absent>");
}

TEST_F(VersionCheckTest, MissingBrnLeavesTheLineEmpty) {
  fake.PutFile(kLocal, VersionDb("3"));
  fake.PutFile(kNetwork, VersionDb("3"));
  RegKey key = 0;
  fake.RegOpenKey(kHkeyCurrentUser, "SOFTWARE\\ZAV", &key);
  fake.RegDeleteValue(key, "BRN");
  EXPECT_FALSE(Check());
  EXPECT_EQ(ReportLine("Reg Brn = "), "Reg Brn = ");
}

// Every way the update can fail leaves the old local copy as it was, no
// partial file, no "New" flag, and the reason in the report.
TEST_F(VersionCheckTest, FailedUpdateKeepsTheOldLocalCopy) {
  const std::string old_copy = VersionDb("3");
  const std::string new_copy = VersionDb("4");
  struct Case {
    const char* name;
    std::function<void(FakePlatform&)> arrange;
  };
  const std::vector<Case> cases = {
      {"copy refused",
       [](FakePlatform& f) {
         f.shell = [](const ShellOperation&) { return ShellOutcome{5, false}; };
       }},
      {"copy cancelled",
       [&](FakePlatform& f) {
         f.shell = [&f, new_copy](const ShellOperation& op) {
           f.PutFile(op.to, new_copy.substr(0, 100));
           return ShellOutcome{0, true};
         };
       }},
      {"copy short",
       [&](FakePlatform& f) {
         f.shell = [&f, new_copy](const ShellOperation& op) {
           f.PutFile(op.to, new_copy.substr(0, new_copy.size() / 2));
           return ShellOutcome{0, false};
         };
       }},
      {"copy of another version",
       [&](FakePlatform& f) {
         f.shell = [&f](const ShellOperation& op) {
           f.PutFile(op.to, VersionDb("5"));
           return ShellOutcome{0, false};
         };
       }},
      {"replace fails",
       [](FakePlatform& f) {
         f.fault = [](FakeOperation op, const std::string&) {
           return op == FakeOperation::kMove ? 32u : 0u;
         };
       }},
      {"leftover cannot be removed",
       [&](FakePlatform& f) {
         f.PutFile(kFetched, "leftover");
         f.fault = [](FakeOperation op, const std::string& path) {
           return op == FakeOperation::kDelete && path == kFetched ? 5u : 0u;
         };
       }},
      {"network copy open for writing elsewhere",
       [](FakePlatform& f) { f.FindFile(kNetwork)->held_for_writing = true; }},
      {"network copy rewritten after its version was read",
       [](FakePlatform& f) {
         f.shell = [&f](const ShellOperation& op) {
           f.Touch(kNetwork);
           f.PutFile(op.to, f.FileBytes(op.from));
           return ShellOutcome{0, false};
         };
       }},
      {"network copy grown during the copy",
       [](FakePlatform& f) {
         f.shell = [&f](const ShellOperation& op) {
           f.PutFile(op.to, f.FileBytes(op.from));
           f.FindFile(kNetwork)->bytes += std::string(2048, '\0');
           f.Touch(kNetwork);
           return ShellOutcome{0, false};
         };
       }},
      {"network copy's length and time unreadable",
       [](FakePlatform& f) {
         f.fault = [](FakeOperation op, const std::string&) {
           return op == FakeOperation::kStamp ? 5u : 0u;
         };
       }},
      {"new copy cannot be written to the disk",
       [](FakePlatform& f) {
         f.fault = [](FakeOperation op, const std::string&) {
           return op == FakeOperation::kFlush ? 29u : 0u;
         };
       }},
      {"no lock against other starts",
       [](FakePlatform& f) {
         f.fault = [](FakeOperation op, const std::string&) {
           return op == FakeOperation::kLock ? 5u : 0u;
         };
       }},
  };
  for (const Case& c : cases) {
    FakePlatform f;
    ArrangeWorkstation(f);
    f.command_arguments = "report";
    f.PutFile(kLocal, old_copy);
    f.PutFile(kNetwork, new_copy);
    c.arrange(f);
    RunCheckVer(f);
    EXPECT_EQ(f.FileBytes(kLocal), old_copy) << c.name;
    if (std::string(c.name) != "leftover cannot be removed") {
      EXPECT_FALSE(f.HasFile(kFetched)) << c.name;
    }
    EXPECT_FALSE(f.HasRegValue(kSettingsKey, "New")) << c.name;
    const std::string& report = f.messages.back().text;
    EXPECT_NE(report.find("\r\nNew=N\r\n"), std::string::npos) << c.name;
    EXPECT_EQ(report.find("\r\nError = \r\n"), std::string::npos) << c.name;
  }
}

// A master still being written is never installed; the start goes on with
// the old copy and says why, and a later start fetches the finished master.
TEST_F(VersionCheckTest, MasterStillBeingWrittenWaitsForALaterStart) {
  const std::string old_copy = VersionDb("3");
  fake.PutFile(kLocal, old_copy);
  fake.PutFile(kNetwork, VersionDb("4"));
  fake.FindFile(kNetwork)->held_for_writing = true;
  EXPECT_FALSE(Check());
  EXPECT_TRUE(NoticeShown());
  EXPECT_EQ(fake.FileBytes(kLocal), old_copy);
  EXPECT_EQ(ReportLine("Net Version="), "Net Version=4");
  EXPECT_EQ(ReportLine("New="), "New=N");
  EXPECT_NE(ReportLine("Error = ").find("open for writing in another program"),
            std::string::npos)
      << ReportLine("Error = ");
  EXPECT_FALSE(fake.HasRegValue(kSettingsKey, "New"));

  // The copy program finishes (and grows the file on its way).
  const std::string finished = VersionDb("4", "2026-01-15 08:00:00");
  fake.PutFile(kNetwork, finished);
  fake.FindFile(kNetwork)->held_for_writing = false;
  fake.messages.clear();
  EXPECT_FALSE(Check());
  EXPECT_EQ(fake.FileBytes(kLocal), finished);
  EXPECT_EQ(ReportLine("New="), "New=Y");
  EXPECT_EQ(ReportLine("Error = "), "Error = ");
}

// Starts of other workstations read the master while one of them copies it
// and keeps writers out; reading must not count as writing, either way.
TEST_F(VersionCheckTest, ReadingCopiesNeverCountsAsWriting) {
  const std::string newer = VersionDb("4");
  fake.PutFile(kLocal, VersionDb("3"));
  fake.PutFile(kNetwork, newer);
  fake.FindFile(kNetwork)->held_denying_writers = true;
  fake.FindFile(kLocal)->held_denying_writers = true;
  EXPECT_FALSE(Check());
  EXPECT_EQ(ReportLine("Local Version="), "Local Version=3");
  EXPECT_EQ(ReportLine("Net Version="), "Net Version=4");
  EXPECT_EQ(ReportLine("Error = "), "Error = ");
}

// After a power cut the local copy must be the old one or the new one,
// whole: the new file's data reaches the disk before it replaces the old
// copy, and nothing writes to it after that.
TEST_F(VersionCheckTest, NewCopyReachesTheDiskBeforeItReplacesTheLocalOne) {
  fake.PutFile(kLocal, VersionDb("3"));
  fake.PutFile(kNetwork, VersionDb("4"));
  std::vector<FakeOperation> seen;
  fake.fault = [&seen](FakeOperation op, const std::string& path) {
    if (path == kFetched) seen.push_back(op);
    return 0u;
  };
  EXPECT_FALSE(Check());
  ASSERT_EQ(fake.FileBytes(kLocal), VersionDb("4"));
  const auto flush = std::find(seen.begin(), seen.end(), FakeOperation::kFlush);
  const auto move = std::find(seen.begin(), seen.end(), FakeOperation::kMove);
  ASSERT_NE(flush, seen.end()) << "the new copy was never flushed";
  ASSERT_NE(move, seen.end());
  EXPECT_LT(flush, move);
  EXPECT_EQ(std::find(flush, seen.end(), FakeOperation::kWrite), seen.end());
  EXPECT_EQ(std::find(flush, seen.end(), FakeOperation::kSetAttributes),
            seen.end());
}

// Staff double-click: a second start while the first one reads or replaces
// the local copy ends with M5 and touches nothing.
TEST_F(VersionCheckTest, SecondStartDuringAnUpdateEndsWithM5) {
  const std::string old_copy = VersionDb("3");
  fake.PutFile(kLocal, old_copy);
  fake.PutFile(kNetwork, VersionDb("4"));
  fake.PutFile(kFetched, "the first start's copy, half done");
  uint32_t error = 0;
  std::unique_ptr<Lock> first = LockLocalCopy(fake, kLocal, &error);
  ASSERT_TRUE(first);
  EXPECT_TRUE(Check());
  EXPECT_TRUE(fake.messages.empty()) << "no notice, no report";
  EXPECT_EQ(fake.FileBytes(kLocal), old_copy);
  EXPECT_EQ(fake.FileBytes(kFetched), "the first start's copy, half done");
  EXPECT_FALSE(fake.HasRegValue(kSettingsKey, "New"));

  // The lock belongs to one local copy, in whatever spelling.
  EXPECT_FALSE(LockLocalCopy(fake, "c:\\zelmora\\ZELMORA.MDE", &error));
  EXPECT_EQ(error, kErrorLockViolation);
  EXPECT_TRUE(LockLocalCopy(fake, "C:\\Other\\zelmora.mde", &error));
  first.reset();
  fake.messages.clear();
  EXPECT_FALSE(Check());
  EXPECT_EQ(fake.FileBytes(kLocal), VersionDb("4"));
  EXPECT_TRUE(fake.held_locks.empty()) << "the start kept its lock";
}

// The digest file as publish leaves it: an entry for the master as it is
// now, with the digest of `bytes` (the master's own unless told otherwise).
void PublishDigest(FakePlatform& f, double version,
                   std::optional<std::string> bytes = std::nullopt) {
  FileStamp stamp;
  ASSERT_EQ(f.GetFileStamp(kNetwork, &stamp), 0u);
  f.PutFile(
      kDigestFile,
      DigestFileText(
          {{stamp, version, DigestOf(bytes.value_or(f.FileBytes(kNetwork)))}}));
}

// A share that hands out one wrong byte while the shell copies the master,
// in a page the version check does not read.
void CopyWithAWrongByte(FakePlatform& f) {
  f.shell = [&f](const ShellOperation& op) {
    std::string bytes = f.FileBytes(op.from);
    bytes[bytes.size() - 100] ^= 0x20;
    f.PutFile(op.to, bytes);
    return ShellOutcome{0, false};
  };
}

TEST_F(VersionCheckTest, PublishedMasterIsInstalledWhenTheCopyMatchesIt) {
  fake.PutFile(kLocal, VersionDb("3"));
  fake.PutFile(kNetwork, VersionDb("4"));
  PublishDigest(fake, 4);
  EXPECT_FALSE(Check());
  EXPECT_EQ(fake.FileBytes(kLocal), VersionDb("4"));
  EXPECT_EQ(ReportLine("New="), "New=Y");
  EXPECT_EQ(ReportLine("Error = "), "Error = ");
  EXPECT_EQ(fake.worker_waits.size(), 2u) << "the check did not run";
}

// The check comes before the replacing rename; once the copy is found to
// differ, nothing is written but the removal of the fetched file, and a
// later start with a share that reads true installs the master.
TEST_F(VersionCheckTest, ACopyThatDiffersIsNeverInstalled) {
  const std::string old_copy = VersionDb("3");
  // Pages that nothing points to, as an application's master has many.
  const std::string master = VersionDb("4") + std::string(8192, '\0');
  fake.PutFile(kLocal, old_copy);
  fake.PutFile(kNetwork, master);
  PublishDigest(fake, 4);
  CopyWithAWrongByte(fake);
  std::vector<std::pair<FakeOperation, std::string>> after_flush;
  bool flushed = false;
  fake.fault = [&](FakeOperation op, const std::string& path) {
    if (flushed) after_flush.push_back({op, path});
    if (op == FakeOperation::kFlush && path == kFetched) flushed = true;
    return 0u;
  };
  EXPECT_FALSE(Check());
  ASSERT_TRUE(flushed);
  EXPECT_EQ(fake.FileBytes(kLocal), old_copy);
  EXPECT_FALSE(fake.HasFile(kFetched));
  EXPECT_FALSE(fake.HasRegValue(kSettingsKey, "New"));
  EXPECT_EQ(ReportLine("New="), "New=N");
  EXPECT_NE(ReportLine("Error = ")
                .find("the copy differed from the published "
                      "master"),
            std::string::npos)
      << ReportLine("Error = ");
  // Looking is allowed (the report reads the workgroup file's length).
  const std::set<FakeOperation> writes = {
      FakeOperation::kWrite,  FakeOperation::kFlush,
      FakeOperation::kMove,   FakeOperation::kLink,
      FakeOperation::kDelete, FakeOperation::kSetAttributes,
      FakeOperation::kOpen};
  for (const auto& [op, path] : after_flush) {
    if (!writes.count(op)) continue;
    EXPECT_TRUE(
        (op == FakeOperation::kSetAttributes || op == FakeOperation::kDelete) &&
        path == kFetched)
        << "after the mismatch: " << FakeOperationName(op) << " " << path;
  }

  fake.shell = nullptr;
  fake.fault = nullptr;
  fake.messages.clear();
  EXPECT_FALSE(Check());
  EXPECT_EQ(fake.FileBytes(kLocal), master);
  EXPECT_EQ(ReportLine("New="), "New=Y");
}

// An entry for a master of `version` that is not the network copy.
DigestEntry EntryOfAnother(double version, uint64_t last_write) {
  const std::string bytes = VersionDb(std::to_string(version));
  return {{bytes.size(), last_write}, version, DigestOf(bytes)};
}

// A folder without a digest file is one where masters are copied by hand:
// they update unverified, as always. Where the digest file reads whole, a
// master it does not name is not installed (on a replicated share it may
// arrive before the digest file that names it), and neither is one beside
// a digest file that cannot be read or reads as damaged. A master the file
// names as the previous one (a replica that received the new digest file
// first) is verified as any other. A start that will not install shows no
// update notice.
TEST_F(VersionCheckTest, WhatTheDigestFileSaysDecidesTheCheck) {
  struct Case {
    const char* name;
    std::function<void(FakePlatform&)> arrange;
    const char* error;  // nullptr: installed
    bool notice = false;
  };
  const std::vector<Case> cases = {
      {"no digest file", [](FakePlatform&) {}, nullptr},
      {"named as the master", [](FakePlatform& f) { PublishDigest(f, 4); },
       nullptr},
      {"named as the previous master",
       [](FakePlatform& f) {
         // The new master, version 5, is still on its way here.
         FileStamp stamp;
         f.GetFileStamp(kNetwork, &stamp);
         f.PutFile(
             kDigestFile,
             DigestFileText({EntryOfAnother(5, stamp.last_write + 9),
                             {stamp, 4, DigestOf(f.FileBytes(kNetwork))}}));
       },
       nullptr},
      {"older masters only (its entry still on its way)",
       [](FakePlatform& f) {
         f.PutFile(kDigestFile, DigestFileText({EntryOfAnother(3, 7),
                                                EntryOfAnother(2, 5)}));
       },
       "the digest file names older masters only"},
      {"an empty digest file",
       [](FakePlatform& f) { f.PutFile(kDigestFile, DigestFileText({})); },
       "the digest file names older masters only"},
      {"a newer master named (it is still on its way)",
       [](FakePlatform& f) { PublishDigest(f, 5); },
       "Error = the network copy has no digest entry yet (the digest file "
       "names a newer master, which has not arrived here yet, as on a replica "
       "in the middle of a publish); it is not installed, and a later start "
       "updates once a master and its entry are both there; if this lasts, "
       "publish the master with zelmora-admin publish\r\n"},
      {"its version for another file (two publishes met, or a copy by hand)",
       [](FakePlatform& f) {
         PublishDigest(f, 4);
         f.Touch(kNetwork);
       },
       "the digest file names its version for another file"},
      {"cut short in place",
       [](FakePlatform& f) {
         f.PutFile(kNetwork, VersionDb("4") + std::string(8192, '\0'));
         PublishDigest(f, 4);
         FakePlatform::FileData* master = f.FindFile(kNetwork);
         master->bytes.resize(master->bytes.size() - 4096);
       },
       "the network copy has no digest entry: its length changed where it "
       "lies"},
      {"digest file damaged",
       [](FakePlatform& f) {
         PublishDigest(f, 4);
         f.FindFile(kDigestFile)->bytes[30] ^= 1;
       },
       "digest file beside the network copy reads as damaged"},
      {"digest file unreadable",
       [](FakePlatform& f) {
         PublishDigest(f, 4);
         f.fault = [](FakeOperation op, const std::string& path) {
           return op == FakeOperation::kRead && path == kDigestFile ? 1117u
                                                                    : 0u;
         };
       },
       "cannot read the digest published beside the network copy"},
      {"the check never finishes",
       [](FakePlatform& f) {
         PublishDigest(f, 4);
         f.workers_hang = true;
       },
       "did not finish", true},
      {"no thread for the check",
       [](FakePlatform& f) {
         PublishDigest(f, 4);
         f.worker_error = 8;
       },
       nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakePlatform f;
    ArrangeWorkstation(f);
    f.command_arguments = "report";
    f.PutFile(kLocal, VersionDb("3"));
    f.PutFile(kNetwork, VersionDb("4"));
    c.arrange(f);
    const std::string network = f.FileBytes(kNetwork);
    const VersionCheck facts = RunCheckVer(f);
    const std::string& report = f.messages.back().text;
    const bool noticed = f.messages.size() == 2;
    EXPECT_FALSE(f.HasFile(kFetched));
    if (!c.error) {
      EXPECT_TRUE(noticed);
      EXPECT_EQ(f.FileBytes(kLocal), network);
      EXPECT_NE(report.find("\r\nNew=Y\r\n"), std::string::npos);
      continue;
    }
    EXPECT_EQ(noticed, c.notice) << "the update notice";
    EXPECT_EQ(f.FileBytes(kLocal), VersionDb("3"));
    EXPECT_FALSE(f.HasRegValue(kSettingsKey, "New"));
    EXPECT_NE(report.find("\r\nNew=N\r\n"), std::string::npos);
    EXPECT_NE(report.find(c.error), std::string::npos) << report;
    // The start record carries the same reason.
    EXPECT_NE(("Error = " + facts.error + "\r\n").find(c.error),
              std::string::npos)
        << facts.error;
    EXPECT_FALSE(facts.replaced);
  }
}

// The master arrives before the digest file that names it, as on a replica
// in the middle of a publish: starts keep the old copy, without a notice,
// until the digest file is there; the next start then installs it,
// verified.
TEST_F(VersionCheckTest, AMasterWithoutItsEntryWaitsForIt) {
  const std::string four = VersionDb("4") + std::string(8192, '\0');
  fake.PutFile(kLocal, VersionDb("3"));
  fake.PutFile(kNetwork, four);
  PublishDigest(fake, 4);
  const std::string digest_file = fake.FileBytes(kDigestFile);
  fake.PutFile(kDigestFile, DigestFileText({}));
  for (int start = 0; start < 2; ++start) {
    fake.messages.clear();
    EXPECT_FALSE(Check());
    ASSERT_EQ(fake.messages.size(), 1u) << "only the report";
    EXPECT_EQ(fake.FileBytes(kLocal), VersionDb("3"));
    EXPECT_EQ(ReportLine("New="), "New=N");
  }
  fake.PutFile(kDigestFile, digest_file);
  fake.messages.clear();
  EXPECT_FALSE(Check());
  EXPECT_EQ(fake.messages.size(), 2u) << "the notice and the report";
  EXPECT_EQ(fake.FileBytes(kLocal), four);
  EXPECT_EQ(ReportLine("Error = "), "Error = ");
  EXPECT_EQ(fake.worker_waits.size(), 2u) << "the copy was not checked";
}

// A start that does not update reads nothing of the master beyond its
// version, and nothing of the digest file.
TEST_F(VersionCheckTest, AStartWithoutUpdateLeavesTheDigestAlone) {
  fake.PutFile(kLocal, VersionDb("4"));
  fake.PutFile(kNetwork, VersionDb("4"));
  PublishDigest(fake, 4);
  std::vector<std::string> touched;
  fake.fault = [&](FakeOperation op, const std::string& path) {
    if (path == kDigestFile) touched.push_back(FakeOperationName(op));
    return 0u;
  };
  const uint64_t before = fake.bytes_read;
  EXPECT_FALSE(Check());
  EXPECT_TRUE(touched.empty());
  EXPECT_TRUE(fake.worker_waits.empty());
  FakePlatform unpublished;
  ArrangeWorkstation(unpublished);
  unpublished.PutFile(kLocal, VersionDb("4"));
  unpublished.PutFile(kNetwork, VersionDb("4"));
  RunCheckVer(unpublished);
  EXPECT_EQ(fake.bytes_read - before, unpublished.bytes_read)
      << "the published master was read further than an unpublished one";
}

}  // namespace
}  // namespace zelmora
