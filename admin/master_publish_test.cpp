#include "admin/master_publish.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <optional>
#include <set>

#include "admin/command.h"
#include "admin/command_runner_for_tests.h"
#include "admin/folder_lock.h"
#include "closure/closure_file.h"
#include "common/failure.h"
#include "digest/content_digest.h"
#include "digest/digest_file.h"
#include "engine/format.h"
#include "launcher/version_db_for_tests.h"
#include "platform/fake_platform.h"
#include "startrecord/record_file_name.h"
#include "tools/jetwrite/jet_writer.h"

namespace zelmora::admin {
namespace {

const char kFolder[] = "N:\\share";
const char kMaster[] = "N:\\share\\zelmora.mde";
const char kPrevious[] = "N:\\share\\zelmora.mde.previous";
const char kIncoming[] = "N:\\share\\zelmora.mde.tmp";
const char kPreviousIncoming[] = "N:\\share\\zelmora.mde.previous.tmp";
const char kNew[] = "C:\\build\\zelmora.mde";
const char kDigestFile[] = "N:\\share\\zelmora.mde.digest";

// What the folder holds under the names publish knows, and NEW, with
// attributes.
using FolderState = std::vector<std::string>;

FolderState State(FakePlatform& fake) {
  FolderState state;
  for (const char* path :
       {kMaster, kPrevious, kIncoming, kPreviousIncoming, kNew, kDigestFile}) {
    FakePlatform::FileData* data = fake.FindFile(path);
    // Sizes and digests: a failure message must not print database bytes.
    state.push_back(
        data ? std::to_string(data->bytes.size()) + " bytes #" +
                   std::to_string(std::hash<std::string>()(data->bytes)) +
                   " attributes " + std::to_string(data->attributes)
             : "<none>");
  }
  return state;
}

bool SamePath(std::string a, std::string b) {
  for (std::string* text : {&a, &b}) {
    for (char& c : *text) c = c == '/' ? '\\' : static_cast<char>(toupper(c));
  }
  return a == b;
}

class MasterPublishTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Arrange(fake);
    settings.wait_ms = 1000;
  }

  void Arrange(FakePlatform& f) {
    f.AddDirectory(kFolder);
    f.AddDirectory("C:\\build");
    f.PutFile(kMaster, v5);
    f.PutFile(kNew, v6);
  }

  bool NoWorkingFiles() {
    return !fake.HasFile(kIncoming) && !fake.HasFile(kPreviousIncoming);
  }

  // The description of the failure, "" when it succeeded.
  std::string PublishFails(FakePlatform& f, const char* folder = kFolder) {
    try {
      PublishMaster(f, kNew, folder, settings);
    } catch (const Failure& failure) {
      return failure.description();
    }
    return "";
  }
  std::string PublishFails() { return PublishFails(fake); }

  const std::string v5 = VersionDb("5");
  const std::string v6 = VersionDb("6");
  FakePlatform fake;
  PublishSettings settings;
};

TEST_F(MasterPublishTest, NewMasterInPlaceAndTheOldOneKeptAsPrevious) {
  const MasterChange change = PublishMaster(fake, kNew, kFolder, settings);
  EXPECT_TRUE(fake.FileBytes(kMaster) == v6);
  EXPECT_TRUE(fake.FileBytes(kPrevious) == v5);
  EXPECT_TRUE(NoWorkingFiles());
  EXPECT_TRUE(change.had_master && change.old_readable && change.previous_kept);
  EXPECT_EQ(change.old_version, 5);
  EXPECT_EQ(change.new_version, 6);
  EXPECT_TRUE(fake.FileBytes(kNew) == v6) << "NEW was touched";
}

TEST_F(MasterPublishTest, AFirstMasterAndAFolderWithoutHardLinks) {
  fake.DeleteFile(kMaster);
  MasterChange change = PublishMaster(fake, kNew, kFolder, settings);
  EXPECT_FALSE(change.had_master || change.previous_kept);
  EXPECT_TRUE(fake.FileBytes(kMaster) == v6);
  EXPECT_FALSE(fake.HasFile(kPrevious));

  // Without hard links the old master is copied aside instead.
  fake.hard_links = false;
  fake.PutFile(kNew, VersionDb("7"));
  change = PublishMaster(fake, kNew, kFolder, settings);
  EXPECT_TRUE(fake.FileBytes(kMaster) == VersionDb("7"));
  EXPECT_TRUE(fake.FileBytes(kPrevious) == v6);
  EXPECT_TRUE(NoWorkingFiles());
}

TEST_F(MasterPublishTest, RefusalsChangeNothing) {
  struct Case {
    const char* name;
    std::function<void(FakePlatform&)> arrange;
    const char* reason;
    const char* folder = kFolder;
  };
  engine::WriterTable other;
  other.name = "versions";
  other.columns = {{"ver", engine::kTypeText}};
  other.rows.push_back({std::optional<std::string>("9")});
  const std::vector<Case> cases = {
      {"NEW not a database",
       [&](FakePlatform& f) { f.PutFile(kNew, std::string(8192, 'x')); },
       "not a readable database"},
      {"NEW without msysver",
       [&](FakePlatform& f) {
         f.PutFile(kNew, engine::WriteJetDatabaseToString({}, {other}));
       },
       "msysver"},
      {"NEW missing", [](FakePlatform& f) { f.DeleteFile(kNew); },
       "not a readable"},
      {"equal version",
       [](FakePlatform& f) { f.PutFile(kNew, VersionDb("5")); },
       "not greater than the master's 5"},
      {"lower version",
       [](FakePlatform& f) { f.PutFile(kNew, VersionDb("4.5")); }, "--force"},
      {"version 0 and no master",
       [](FakePlatform& f) {
         f.DeleteFile(kMaster);
         f.PutFile(kNew, VersionDb(""));
       },
       "not greater than the master's 0"},
      {"NEW named like a working file", [](FakePlatform&) {}, "working file",
       "C:\\build"},
      {"folder missing", [](FakePlatform&) {}, "not a folder", "N:\\nowhere"},
      {"an infinite version",
       [](FakePlatform& f) { f.PutFile(kNew, VersionDb("1E999")); },
       "NEW records a version that is not a finite number"},
      {"a negative infinite version",
       [](FakePlatform& f) { f.PutFile(kNew, VersionDb("-1E999")); },
       "not a finite number"},
      {"another administrator's run holds the folder",
       [](FakePlatform& f) {
         f.held_locks.insert(PathInFolder(kFolder, kFolderLockName));
       },
       "another administrator's publish, rollback, close or open is at work"},
      {"the master a folder",
       [](FakePlatform& f) {
         f.DeleteFile(kMaster);
         f.AddDirectory(kMaster);
       },
       "zelmora.mde in NETFOLDER is a folder, not a regular file"},
      {"the master a link",
       [](FakePlatform& f) { f.kinds[kMaster] = FileKind::kLink; },
       "zelmora.mde in NETFOLDER is a symbolic link"},
      {"the digest file a FIFO",
       [](FakePlatform& f) { f.kinds[kDigestFile] = FileKind::kPipe; },
       "zelmora.mde.digest is a FIFO"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakePlatform f;
    Arrange(f);
    c.arrange(f);
    const FolderState before = State(f);
    std::string why;
    try {
      PublishMaster(f,
                    std::string(c.folder) == "C:\\build"
                        ? "C:\\build\\zelmora.mde.new"
                        : kNew,
                    c.folder, settings);
    } catch (const Failure& failure) {
      why = failure.description();
    }
    EXPECT_NE(why.find(c.reason), std::string::npos) << why;
    EXPECT_EQ(State(f), before);
  }
  // --force publishes an equal or lower version.
  fake.PutFile(kNew, VersionDb("4"));
  settings.force = true;
  EXPECT_EQ(PublishFails(), "");
  EXPECT_TRUE(fake.FileBytes(kMaster) == VersionDb("4"));
}

// One failing operation anywhere, whichever it is: either the whole
// publish happened or the folder is as it was, the attributes of the
// master included. Only the last rename, of the old master to
// zelmora.mde.previous, comes after the new master is in place.
TEST_F(MasterPublishTest, AnyFailingStepLeavesAllOrNothing) {
  for (const bool hard_links : {true, false}) {
    std::vector<std::pair<FakeOperation, std::string>> calls;
    {
      FakePlatform f;
      Arrange(f);
      f.hard_links = hard_links;
      f.SetAttributes(kMaster, kAttrReadOnly | kAttrHidden);
      f.fault = [&](FakeOperation operation, const std::string& path) {
        calls.push_back({operation, path});
        return 0u;
      };
      ASSERT_EQ(PublishFails(f), "");
    }
    int failed = 0;
    for (size_t n = 0; n < calls.size(); ++n) {
      SCOPED_TRACE(FakeOperationName(calls[n].first) + std::string(" ") +
                   calls[n].second + (hard_links ? "" : ", no hard links"));
      FakePlatform f;
      Arrange(f);
      f.hard_links = hard_links;
      f.SetAttributes(kMaster, kAttrReadOnly | kAttrHidden);
      const FolderState before = State(f);
      size_t call = 0;
      f.fault = [&](FakeOperation, const std::string&) {
        return call++ == n ? uint32_t{kErrorInvalidParameter} : 0u;
      };
      const std::string why = PublishFails(f);
      f.fault = nullptr;
      if (why.empty()) {
        EXPECT_TRUE(f.FileBytes(kMaster) == v6);
        EXPECT_TRUE(f.FileBytes(kPrevious) == v5);
        EXPECT_FALSE(f.HasFile(kIncoming) || f.HasFile(kPreviousIncoming));
      } else if (calls[n].first == FakeOperation::kMove &&
                 SamePath(calls[n].second, kPreviousIncoming)) {
        EXPECT_TRUE(f.FileBytes(kMaster) == v6);
        EXPECT_TRUE(f.FileBytes(kPreviousIncoming) == v5);
        EXPECT_NE(why.find("kept as zelmora.mde.previous.tmp"),
                  std::string::npos);
      } else {
        ++failed;
        EXPECT_EQ(State(f), before) << why;
      }
    }
    EXPECT_GT(failed, 10);
  }
}

TEST_F(MasterPublishTest, AMasterReadForAMomentIsWaitedFor) {
  // Starts hold the master while they read it; Wine then refuses the
  // rename with "access denied", Windows with a sharing violation.
  int refused = 0;
  fake.fault = [&](FakeOperation operation, const std::string& path) {
    if (operation == FakeOperation::kMove && SamePath(path, kIncoming) &&
        refused < 6) {
      ++refused;
      return refused % 2 ? uint32_t{kErrorAccessDenied}
                         : uint32_t{kErrorSharingViolation};
    }
    return 0u;
  };
  EXPECT_EQ(PublishFails(), "");
  EXPECT_EQ(refused, 6);
  EXPECT_TRUE(fake.FileBytes(kMaster) == v6);
  EXPECT_EQ(fake.slept_ms, 6u * 50);
}

TEST_F(MasterPublishTest, AMasterHeldExclusivelyIsNotReplaced) {
  // Access opened on the network database holds it without sharing.
  fake.FindFile(kMaster)->held_exclusively = true;
  const FolderState before = State(fake);
  const std::string why = PublishFails();
  EXPECT_NE(why.find("stayed in use for 1 s"), std::string::npos) << why;
  EXPECT_EQ(State(fake), before);
  EXPECT_GE(fake.slept_ms, settings.wait_ms);
  EXPECT_LE(fake.slept_ms, settings.wait_ms + 50);

  // Held for a while and then let go, it is replaced.
  fake.on_sleep = [&](uint64_t slept) {
    if (slept >= 1400) fake.FindFile(kMaster)->held_exclusively = false;
  };
  EXPECT_EQ(PublishFails(), "");
  EXPECT_TRUE(fake.FileBytes(kMaster) == v6);
}

TEST_F(MasterPublishTest, ANewFileChangedWhileCopiedIsRefused) {
  fake.fault = [&](FakeOperation operation, const std::string& path) {
    // Another program writes NEW while it is copied.
    if (operation == FakeOperation::kRead && SamePath(path, kNew)) {
      fake.Touch(kNew);
    }
    return 0u;
  };
  const FolderState before = State(fake);
  const std::string why = PublishFails();
  EXPECT_NE(why.find("NEW changed while it was copied"), std::string::npos)
      << why;
  EXPECT_EQ(State(fake), before);
}

TEST_F(MasterPublishTest, RollbackSwapsTheMasterAndThePrevious) {
  PublishMaster(fake, kNew, kFolder, settings);
  MasterChange change = RollbackMaster(fake, kFolder, settings);
  EXPECT_TRUE(fake.FileBytes(kMaster) == v5);
  EXPECT_TRUE(fake.FileBytes(kPrevious) == v6);
  EXPECT_EQ(change.old_version, 6);
  EXPECT_EQ(change.new_version, 5);
  EXPECT_TRUE(NoWorkingFiles());
  // A second rollback undoes the first.
  RollbackMaster(fake, kFolder, settings);
  EXPECT_TRUE(fake.FileBytes(kMaster) == v6);
  EXPECT_TRUE(fake.FileBytes(kPrevious) == v5);

  // Nothing to go back to, or nothing readable: the folder stays.
  for (const std::optional<std::string>& previous :
       {std::optional<std::string>(), std::optional<std::string>("junk")}) {
    if (previous) {
      fake.PutFile(kPrevious, *previous);
    } else {
      fake.DeleteFile(kPrevious);
    }
    const FolderState before = State(fake);
    EXPECT_THROW(RollbackMaster(fake, kFolder, settings), Failure);
    EXPECT_EQ(State(fake), before);
  }
}

// Working names and the lock are ones DFS Replication's default file
// filter leaves out; the files a start reads are replicated.
bool LeftOutByDefaultFilter(std::string name) {
  for (char& c : name) c = static_cast<char>(tolower(c));
  const auto ends = [&](const std::string& end) {
    return name.size() >= end.size() &&
           name.compare(name.size() - end.size(), end.size(), end) == 0;
  };
  return name[0] == '~' || ends(".bak") || ends(".tmp");
}

TEST(ReplicatedNames, WorkingFilesAndTheLockStayOnTheirServer) {
  const std::string digest = std::string(kDatabaseName) + kDigestFileSuffix;
  const std::string closure = kClosureFileName;
  const std::string record = "PC-07@ahmad" + std::string(kRecordExtension);
  for (const std::string& name :
       {std::string(kFolderLockName), std::string(kIncomingName),
        std::string(kPreviousIncomingName), digest + kDigestWorkingSuffix,
        closure + kClosureWorkingSuffix, record + kRecordWorkingSuffix}) {
    EXPECT_TRUE(LeftOutByDefaultFilter(name)) << name;
  }
  for (const std::string& name :
       {std::string(kDatabaseName), std::string(kPreviousName), digest, closure,
        record}) {
    EXPECT_FALSE(LeftOutByDefaultFilter(name)) << name;
  }
}

// An earlier release's tool takes only its own lock file, which it leaves
// behind: where that is there, it is held too; its working files, of names
// that replicated, go.
TEST_F(MasterPublishTest, AnEarlierReleasesToolIsKeptOutAndItsLeftoversGo) {
  const std::string earlier_lock =
      PathInFolder(kFolder, kEarlierFolderLockName);
  fake.PutFile(earlier_lock, "");
  fake.held_locks.insert(earlier_lock);
  settings.wait_ms = 300;
  const FolderState before = State(fake);
  const std::string why = PublishFails();
  EXPECT_NE(why.find("(it holds zelmora-admin.lock, the lock of an earlier "
                     "release's tool)"),
            std::string::npos)
      << why;
  EXPECT_EQ(State(fake), before);
  EXPECT_TRUE(fake.held_locks.count(earlier_lock));
  EXPECT_FALSE(fake.held_locks.count(PathInFolder(kFolder, kFolderLockName)))
      << "the lock stayed taken after the refusal";

  fake.held_locks.clear();
  const std::string planted_folder =
      PathInFolder(kFolder, "zelmora.closed.new");
  for (const char* name : kEarlierWorkingNames) {
    const std::string path = PathInFolder(kFolder, name);
    if (path != planted_folder) fake.PutFile(path, "left by an earlier run");
  }
  fake.AddDirectory(planted_folder);
  std::set<std::string> locked;
  fake.fault = [&](FakeOperation operation, const std::string& path) {
    if (operation == FakeOperation::kLock) locked.insert(path);
    return 0u;
  };
  EXPECT_EQ(PublishFails(), "");
  EXPECT_EQ(locked,
            std::set<std::string>(
                {PathInFolder(kFolder, kFolderLockName), earlier_lock}));
  for (const char* name : kEarlierWorkingNames) {
    EXPECT_FALSE(fake.HasFile(PathInFolder(kFolder, name))) << name;
  }
  uint32_t attributes = 0;
  ASSERT_EQ(fake.GetAttributes(planted_folder, &attributes), 0u);
  EXPECT_EQ(attributes, kAttrDirectory) << "a folder is no leftover of ours";
  EXPECT_TRUE(fake.FileBytes(kMaster) == v6);
}

TEST_F(MasterPublishTest, LeftoversOfAKilledPublishAreSweptAway) {
  fake.PutFile(kIncoming, "half a copy");
  fake.PutFile(kPreviousIncoming, "an old link");
  EXPECT_EQ(PublishFails(), "");
  EXPECT_TRUE(fake.FileBytes(kMaster) == v6);
  EXPECT_TRUE(fake.FileBytes(kPrevious) == v5);
  EXPECT_TRUE(NoWorkingFiles());
}

// The digest file's entries, or none when it is missing or damaged.
std::vector<DigestEntry> Digests(FakePlatform& f) {
  std::vector<DigestEntry> entries;
  ParseDigestFile(f.FileBytes(kDigestFile), &entries);
  return entries;
}

// The entry that ties `bytes` to the file at `path` as it is now.
DigestEntry EntryFor(FakePlatform& f, const char* path, double version,
                     const std::string& bytes) {
  FileStamp stamp;
  f.GetFileStamp(path, &stamp);
  return {stamp, version, DigestOf(bytes)};
}

// At every step of a publish and a rollback, the master a start may find
// has its entry in the digest file, and afterwards so has the previous one.
TEST_F(MasterPublishTest, EveryMasterKeepsItsDigestAtEveryMoment) {
  const std::string v7 = VersionDb("7");
  PublishMaster(fake, kNew, kFolder, settings);
  EXPECT_EQ(Digests(fake),
            std::vector<DigestEntry>({EntryFor(fake, kMaster, 6, v6)}))
      << "the master copied by hand before has no digest";
  fake.PutFile(kNew, v7);
  for (const bool hard_links : {true, false}) {
    SCOPED_TRACE(hard_links ? "hard links" : "no hard links");
    fake.hard_links = hard_links;
    int looked = 0;
    fake.fault = [&](FakeOperation, const std::string&) {
      const std::string master = fake.FileBytes(kMaster);
      const double version = master == v6 ? 6 : master == v7 ? 7 : 5;
      const FakePlatform::FileData* data = fake.FindFile(kMaster);
      const FileStamp stamp{data->bytes.size(), data->last_write};
      EXPECT_TRUE(FindDigestEntry(Digests(fake), stamp, version))
          << "no digest for the master of version " << version;
      ++looked;
      return 0u;
    };
    if (hard_links) {
      PublishMaster(fake, kNew, kFolder, settings);
    } else {
      RollbackMaster(fake, kFolder, settings);
    }
    fake.fault = nullptr;
    EXPECT_GT(looked, 20);
    const bool seven = fake.FileBytes(kMaster) == v7;
    EXPECT_EQ(Digests(fake),
              std::vector<DigestEntry>(
                  {EntryFor(fake, kMaster, seven ? 7 : 6, seven ? v7 : v6),
                   EntryFor(fake, kPrevious, seven ? 6 : 7, seven ? v6 : v7)}));
  }
  // A second rollback, by hard link, swaps the entries back.
  fake.hard_links = true;
  RollbackMaster(fake, kFolder, settings);
  EXPECT_EQ(Digests(fake),
            std::vector<DigestEntry>({EntryFor(fake, kMaster, 7, v7),
                                      EntryFor(fake, kPrevious, 6, v6)}));
}

// A rollback to a master that never had an entry (copied by hand before
// the first publish) gives it one, from its bytes read back past the cache:
// where masters are published, starts install none without its entry.
TEST_F(MasterPublishTest, RollbackGivesAMasterWithoutAnEntryItsEntry) {
  for (const bool hard_links : {true, false}) {
    SCOPED_TRACE(hard_links ? "hard links" : "no hard links");
    FakePlatform f;
    Arrange(f);
    f.hard_links = hard_links;
    PublishMaster(f, kNew, kFolder, settings);
    FileStamp stamp;
    f.GetFileStamp(kPrevious, &stamp);
    ASSERT_FALSE(FindDigestEntry(Digests(f), stamp, 5));
    std::vector<std::string> uncached;
    f.fault = [&](FakeOperation operation, const std::string& path) {
      if (operation == FakeOperation::kOpenUncached) uncached.push_back(path);
      return 0u;
    };
    const MasterChange change = RollbackMaster(f, kFolder, settings);
    f.fault = nullptr;
    EXPECT_TRUE(change.digest_taken);
    EXPECT_TRUE(f.FileBytes(kMaster) == v5);
    EXPECT_EQ(Digests(f),
              std::vector<DigestEntry>({EntryFor(f, kMaster, 5, v5),
                                        EntryFor(f, kPrevious, 6, v6)}));
    // A copy is digested as it is made; a second name is read back.
    EXPECT_EQ(uncached.empty(), !hard_links);
    for (const std::string& path : uncached) {
      EXPECT_TRUE(SamePath(path, kIncoming)) << path;
    }
    // Rolled forward again, both keep their entries.
    EXPECT_FALSE(RollbackMaster(f, kFolder, settings).digest_taken);
    EXPECT_EQ(Digests(f),
              std::vector<DigestEntry>({EntryFor(f, kMaster, 6, v6),
                                        EntryFor(f, kPrevious, 5, v5)}));
  }
  fake.PutFile(kPrevious, v6);
  const CommandOutcome outcome = RunCommand(fake, {"rollback", kFolder});
  EXPECT_EQ(outcome.status, kExitOk) << outcome.err;
  EXPECT_NE(outcome.out.find("note: the restored master had no digest entry"),
            std::string::npos)
      << outcome.out;
}

// The share damages the copy (or hands out a wrong byte when it is read
// back): refused, the folder and its digest file as they were.
TEST_F(MasterPublishTest, ACopyThatReadsBackDifferentlyIsRefused) {
  PublishMaster(fake, kNew, kFolder, settings);
  const std::string v7 = VersionDb("7") + std::string(8192, '\0');
  fake.PutFile(kNew, v7);
  std::vector<std::string> uncached;
  fake.fault = [&](FakeOperation operation, const std::string& path) {
    if (operation == FakeOperation::kOpenUncached) uncached.push_back(path);
    return 0u;
  };
  fake.on_read = [](const std::string& path, uint64_t offset, char* bytes,
                    size_t size) {
    const uint64_t at = 8192 + 4000;  // a page the version is not read from
    if (SamePath(path, kIncoming) && offset <= at && at < offset + size) {
      bytes[at - offset] ^= 4;
    }
  };
  const FolderState before = State(fake);
  const std::string why = PublishFails();
  EXPECT_NE(why.find("reads back differently"), std::string::npos) << why;
  EXPECT_EQ(State(fake), before);
  ASSERT_FALSE(uncached.empty()) << "the copy was read back from the cache";
  for (const std::string& path : uncached) {
    EXPECT_TRUE(SamePath(path, kIncoming)) << path;
  }
  fake.on_read = nullptr;
  EXPECT_EQ(PublishFails(), "");
  EXPECT_TRUE(fake.FileBytes(kMaster) == v7);
}

TEST_F(MasterPublishTest, RollbackRefusesAPreviousThatNoLongerMatches) {
  fake.PutFile(kNew, v6 + std::string(8192, '\0'));
  PublishMaster(fake, kNew, kFolder, settings);
  fake.PutFile(kNew, VersionDb("7"));
  PublishMaster(fake, kNew, kFolder, settings);
  // The server's disk damages zelmora.mde.previous (v6) in place, in a page
  // the version is not read from.
  std::string& previous = fake.FindFile(kPrevious)->bytes;
  previous[previous.size() - 100] ^= 1;
  fake.hard_links = false;
  const FolderState before = State(fake);
  EXPECT_THROW(RollbackMaster(fake, kFolder, settings), Failure);
  EXPECT_EQ(State(fake), before);
}

TEST_F(MasterPublishTest, VerifyTellsAMatchDamageAndAMasterWithoutDigest) {
  const auto verify = [&] { return RunCommand(fake, {"verify", kFolder}); };
  CommandOutcome outcome = verify();
  EXPECT_EQ(outcome.status, kExitFailure);
  EXPECT_EQ(outcome.out,
            "zelmora.mde (version 5) is not verified: there is no "
            "zelmora.mde.digest (it was not published with zelmora-admin "
            "publish)\n");

  const std::string v6padded = v6 + std::string(8192, '\0');
  fake.PutFile(kNew, v6padded);
  PublishMaster(fake, kNew, kFolder, settings);
  std::vector<std::string> uncached;
  fake.fault = [&](FakeOperation operation, const std::string& path) {
    if (operation == FakeOperation::kOpenUncached) uncached.push_back(path);
    return 0u;
  };
  outcome = verify();
  EXPECT_EQ(outcome.status, kExitOk) << outcome.err;
  EXPECT_EQ(outcome.out,
            "zelmora.mde (version 6) matches the digest it was published "
            "with\n");
  ASSERT_EQ(uncached.size(), 1u);
  EXPECT_TRUE(SamePath(uncached[0], kMaster));

  // The server's disk returns a wrong byte, in a page the version is not
  // read from.
  fake.on_read = [&](const std::string& path, uint64_t offset, char* bytes,
                     size_t size) {
    const uint64_t at = v6padded.size() - 100;
    if (SamePath(path, kMaster) && offset <= at && at < offset + size) {
      bytes[at - offset] ^= 1;
    }
  };
  outcome = verify();
  EXPECT_EQ(outcome.status, kExitFailure);
  EXPECT_NE(outcome.out.find("does not match the digest it was published "
                             "with: the file in the folder is damaged"),
            std::string::npos)
      << outcome.out;
  fake.on_read = nullptr;

  // Copied over by hand: the digest belongs to another file.
  fake.PutFile(kMaster, v6padded);
  outcome = verify();
  EXPECT_EQ(outcome.status, kExitFailure);
  EXPECT_NE(outcome.out.find("zelmora.mde (version 6) has no digest entry in "
                             "zelmora.mde.digest (the digest file names its "
                             "version for another file"),
            std::string::npos)
      << outcome.out;
  EXPECT_NE(outcome.out.find("starts do not install it"), std::string::npos);
  EXPECT_EQ(RunCommand(fake, {"verify"}).status, kExitUsage);
  EXPECT_EQ(RunCommand(fake, {"verify", "N:\\nowhere"}).status, kExitFailure);
}

TEST(PublishCommands, ProgressOnATerminalOnlyAndOneLineForAnError) {
  for (const bool terminal : {true, false}) {
    FakePlatform fake;
    fake.AddDirectory(kFolder);
    fake.AddDirectory("C:\\build");
    fake.PutFile(kNew, VersionDb("2", 9));
    fake.error_is_terminal = terminal;
    const CommandOutcome outcome = RunCommand(fake, {"publish", kNew, kFolder});
    EXPECT_EQ(outcome.status, kExitOk) << outcome.err;
    EXPECT_EQ(outcome.out, "published version 2; there was no master before\n");
    if (terminal) {
      EXPECT_NE(outcome.err.find("\rcopying [" + std::string(30, '#') +
                                 "] 100% of 9 MB\n"),
                std::string::npos)
          << outcome.err;
    } else {
      EXPECT_EQ(outcome.err, "");
    }
  }
  FakePlatform fake;
  fake.AddDirectory(kFolder);
  const struct {
    std::vector<std::string> words;
    int status;
  } cases[] = {
      {{"publish", kNew, kFolder}, kExitFailure},
      {{"rollback", kFolder}, kExitFailure},
      {{"publish", kNew}, kExitUsage},
      {{"publish", kNew, kFolder, "--wait", "soon"}, kExitUsage},
      {{"rollback", kFolder, "--force"}, kExitUsage},
  };
  for (const auto& c : cases) {
    const CommandOutcome outcome = RunCommand(fake, c.words);
    EXPECT_EQ(outcome.status, c.status) << outcome.err;
    EXPECT_EQ(std::count(outcome.err.begin(), outcome.err.end(), '\n'), 1)
        << outcome.err;
    EXPECT_EQ(outcome.out, "");
  }
}

// A master and a previous copy are renamed: a link in their place would
// put itself there, and is refused.
TEST_F(MasterPublishTest, RollbackRefusesALinkForTheMasterOrThePrevious) {
  ASSERT_EQ(PublishFails(), "");
  for (const char* link : {kMaster, kPrevious}) {
    SCOPED_TRACE(link);
    fake.kinds = {{link, FileKind::kLink}};
    const FolderState before = State(fake);
    std::string why;
    try {
      RollbackMaster(fake, kFolder, settings);
    } catch (const Failure& failure) {
      why = failure.description();
    }
    EXPECT_NE(why.find("is a symbolic link, not a regular file"),
              std::string::npos)
        << why;
    EXPECT_EQ(State(fake), before);
  }
}

// Cut short where it lies, its time kept: damage, not a copy by hand.
TEST_F(MasterPublishTest, VerifyCallsAMasterCutShortInPlaceDamaged) {
  const std::string large = VersionDb("6", 1);
  fake.PutFile(kNew, large);
  ASSERT_EQ(PublishFails(), "");
  // Its last pages (the filler's) gone, it still reads as a database.
  fake.FindFile(kMaster)->bytes.resize(large.size() - 64 * 1024);
  const CommandOutcome outcome = RunCommand(fake, {"verify", kFolder});
  EXPECT_EQ(outcome.status, kExitFailure);
  EXPECT_NE(outcome.out.find("its length changed and its time did not"),
            std::string::npos)
      << outcome.out << outcome.err;
}

}  // namespace
}  // namespace zelmora::admin
