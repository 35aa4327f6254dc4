// install on the in-memory Windows: what lands where and in which order,
// what a second run and --check leave alone, and every refusal.
#include "admin/workstation_install.h"

#include <gtest/gtest.h>

#include "admin/command.h"
#include "admin/command_runner_for_tests.h"
#include "admin/dispatch.h"
#include "common/registry_text.h"
#include "concealed/concealed_values.h"
#include "installation/active_installation.h"
#include "launcher/version_db_for_tests.h"
#include "platform/fake_platform.h"

namespace zelmora::admin {
namespace {

const char kAccessKey[] =
    "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Office\\8.0\\Access\\BidiEx32\\"
    "Application";
// A setup folder on the share, as administrators run it.
const char kSetup[] = "S:\\Setup";
const char kTool[] = "S:\\Setup\\zelmora-admin.exe";
const char kLauncher[] = "S:\\Setup\\zelmora.exe";
const char kSource[] = "S:\\Setup\\SITE.MDW";
const char kMaster[] = "\\\\SERVER\\zelmora\\zelmora.mde";
const char kFolder[] = "C:\\ZelmoraApp";
const char kShortcut[] = "C:\\Users\\Public\\Desktop\\Zelmora.lnk";

std::string Program(const InstallationBlock& block) {
  return "MZ launcher code " + WriteInstallationBlock(block) + " more code";
}

InstallationBlock SiteWithMaster() {
  InstallationBlock block = OwnBlock().block;
  block.site.master_path = kMaster;
  block.site.branch = "12";
  return block;
}

// The site's workgroup file: the bytes the demo's header tail was taken
// from (each byte its offset).
std::string Workgroup(size_t size = 4096) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i & 0xFF);
  return bytes;
}

struct InstallTest : ::testing::Test {
  void SetUp() override {
    fake.module_path = kTool;
    fake.AddDirectory("S:\\");
    fake.AddDirectory(kSetup);
    fake.AddDirectory("C:\\Users\\Public\\Desktop");
    fake.AddDirectory("\\\\SERVER\\zelmora");
    fake.PutFile(kTool, "MZ the tool");
    fake.PutFile(kLauncher, Program(SiteWithMaster()));
    fake.PutFile(kSource, Workgroup());
    fake.PutFile(kMaster, VersionDb("4"));
    fake.PutRegValue(kAccessKey, "Path",
                     std::string("C:\\Access\\MSACCESS.EXE") + '\0');
    fake.AddDirectory("C:\\Access");
    fake.PutFile("C:\\Access\\MSACCESS.EXE", "access");
    fake.fault = [this](FakeOperation operation, const std::string& path) {
      for (const FakeOperation change :
           {FakeOperation::kWrite, FakeOperation::kMove,
            FakeOperation::kSetAttributes, FakeOperation::kDelete,
            FakeOperation::kLink}) {
        if (operation == change) {
          changes.push_back(std::string(FakeOperationName(operation)) + " " +
                            Shown(path));
        }
      }
      return fail_operation && operation == *fail_operation && path == fail_path
                 ? fail_error
                 : 0;
    };
  }

  CommandOutcome Install(std::vector<std::string> more = {}) {
    std::vector<std::string> words = {"install", kFolder, "--workgroup-file",
                                      kSource};
    words.insert(words.end(), more.begin(), more.end());
    changes.clear();
    return RunCommand(fake, words);
  }

  std::string WorkgroupThere() { return WorkgroupPath(fake); }
  // The workgroup file's name is concealed, in test output too.
  std::string Shown(std::string path) {
    const std::string name = WorkgroupName(fake);
    const size_t at = path.find(name);
    return at == std::string::npos
               ? path
               : path.replace(at, name.size(), "<workgroup>");
  }

  FakePlatform fake;
  std::vector<std::string> changes;  // every operation that may change
  std::optional<FakeOperation> fail_operation;
  std::string fail_path;
  uint32_t fail_error = 0;
};

TEST_F(InstallTest, ANewWorkstationGetsEverythingInTheSafeOrder) {
  const CommandOutcome outcome = Install();
  ASSERT_EQ(outcome.status, kExitOk) << outcome.err << outcome.out;
  EXPECT_EQ(outcome.err, "");
  EXPECT_EQ(fake.FileBytes("C:\\ZelmoraApp\\zelmora.exe"),
            fake.FileBytes(kLauncher));
  EXPECT_EQ(fake.FileBytes("C:\\ZelmoraApp\\zelmora-admin.exe"), "MZ the tool");
  EXPECT_EQ(fake.FileBytes(WorkgroupThere()), Workgroup());
  Shortcut shortcut;
  ASSERT_EQ(fake.ReadShortcut(kShortcut, &shortcut), 0u);
  EXPECT_EQ(shortcut.target, "C:\\ZelmoraApp\\zelmora.exe");
  EXPECT_EQ(shortcut.working_folder, kFolder);

  // The folder, then what the launcher needs, the launcher, and last the
  // shortcut that shows it; each file written beside and renamed.
  std::vector<std::string> order;
  for (const std::string& change : changes) {
    if (change.rfind("move ", 0) == 0 || change == "write C:\\ZelmoraApp") {
      order.push_back(change);
    }
  }
  EXPECT_EQ(order, (std::vector<std::string>{
                       "write C:\\ZelmoraApp",
                       "move C:\\WINDOWS\\system32\\<workgroup>.part",
                       "move C:\\ZelmoraApp\\zelmora-admin.exe.part",
                       "move C:\\ZelmoraApp\\zelmora.exe.part",
                       std::string("move ") + kShortcut + ".part"}));
  for (const char* line :
       {"folder C:\\ZelmoraApp: done: created\n",
        "workgroup file in C:\\WINDOWS\\system32: done: copied under the "
        "launcher's name\n",
        "launcher C:\\ZelmoraApp\\zelmora.exe: done: copied\n",
        "shortcut C:\\Users\\Public\\Desktop\\Zelmora.lnk: done: made\n",
        "Access 97: already so: C:\\Access\\MSACCESS.EXE\n",
        "master \\\\SERVER\\zelmora\\zelmora.mde: already so: readable, "
        "version 4\n",
        "next start of this user: show the update notice, update the local "
        "copy from the network copy, then start Access on the local copy "
        "C:\\ZelmoraApp\\zelmora.mde\n",
        "ready\n"}) {
    EXPECT_NE(outcome.out.find(line), std::string::npos) << line << "\n"
                                                         << outcome.out;
  }
  EXPECT_EQ(outcome.out.find(WorkgroupName(fake)), std::string::npos);
  // Installing is not starting: the user's settings are the start's.
  EXPECT_FALSE(fake.HasRegValue(kSettingsKey, "pat"));
}

TEST_F(InstallTest, AgainAndCheckChangeNothingOnAReadyWorkstation) {
  ASSERT_EQ(Install().status, kExitOk);
  const uint64_t written = fake.FindFile(WorkgroupThere())->last_write;
  for (const std::vector<std::string>& more :
       {std::vector<std::string>{}, {"--check"}}) {
    const CommandOutcome outcome = Install(more);
    EXPECT_EQ(outcome.status, kExitOk) << outcome.out;
    EXPECT_EQ(changes, std::vector<std::string>{}) << outcome.out;
    EXPECT_EQ(outcome.out.find(": done"), std::string::npos) << outcome.out;
    EXPECT_NE(
        outcome.out.find("launcher C:\\ZelmoraApp\\zelmora.exe: already so\n"),
        std::string::npos);
  }
  EXPECT_EQ(fake.FindFile(WorkgroupThere())->last_write, written);

  // Without the workgroup file the check says so, and puts nothing back.
  fake.DeleteFile(WorkgroupThere());
  const CommandOutcome check = Install({"--check"});
  EXPECT_EQ(check.status, kExitFailure);
  EXPECT_NE(check.out.find(": missing: not yet copied under the launcher's "
                           "name\n"),
            std::string::npos)
      << check.out;
  EXPECT_NE(check.out.find("not ready\n"), std::string::npos);
  EXPECT_FALSE(fake.HasFile(WorkgroupThere()));
  EXPECT_EQ(changes, std::vector<std::string>{});
}

struct Refusal {
  const char* name;
  std::function<void(FakePlatform&)> set_up;
  const char* error;
};

std::vector<Refusal> Refusals() {
  InstallationBlock unconfigured = SiteWithMaster();
  unconfigured.configured = false;
  InstallationBlock no_master = SiteWithMaster();
  no_master.site.master_path.clear();
  no_master.site.branch.clear();
  return {
      {"not started as administrator",
       [](FakePlatform& f) { f.admin_rights = AdminRights::kNotElevated; },
       "run it from a command prompt opened as administrator"},
      {"no administrator",
       [](FakePlatform& f) { f.admin_rights = AdminRights::kLacking; },
       "needs an administrator's rights: run it as an administrator"},
      {"no launcher", [](FakePlatform& f) { f.DeleteFile(kLauncher); },
       "S:\\Setup\\zelmora.exe cannot be opened (error 2)"},
      {"a launcher not configured",
       [unconfigured](FakePlatform& f) {
         f.PutFile(kLauncher, Program(unconfigured));
       },
       "is not configured"},
      {"a damaged launcher",
       [](FakePlatform& f) {
         std::string bytes = f.FileBytes(kLauncher);
         bytes[200] ^= 1;
         f.PutFile(kLauncher, bytes);
       },
       "its installation block is damaged"},
      {"a launcher without a master path",
       [no_master](FakePlatform& f) {
         f.PutFile(kLauncher, Program(no_master));
       },
       "carries no master path"},
      {"no workgroup file", [](FakePlatform& f) { f.DeleteFile(kSource); },
       "the workgroup file cannot be read (error 2)"},
      {"a workgroup file too short",
       [](FakePlatform& f) { f.PutFile(kSource, Workgroup(99)); },
       "shorter than 100 bytes"},
      {"another site's workgroup file",
       [](FakePlatform& f) {
         std::string bytes = Workgroup();
         bytes[60] = 'x';
         f.PutFile(kSource, bytes);
       },
       "not the one the launcher was configured with"},
      {"a file where the folder goes",
       [](FakePlatform& f) { f.PutFile(kFolder, "a file"); },
       "FOLDER C:\\ZelmoraApp is a file, not a folder; nothing was changed"},
      {"a folder where the launcher goes",
       [](FakePlatform& f) {
         f.AddDirectory(kFolder);
         f.AddDirectory("C:\\ZelmoraApp\\zelmora.exe");
       },
       "a folder has the name C:\\ZelmoraApp\\zelmora.exe; nothing was "
       "changed"},
      {"a launcher there that cannot be read",
       [](FakePlatform& f) {
         f.AddDirectory(kFolder);
         f.PutFile("C:\\ZelmoraApp\\zelmora.exe", "old");
         f.FindFile("C:\\ZelmoraApp\\zelmora.exe")->held_exclusively = true;
       },
       "C:\\ZelmoraApp\\zelmora.exe is there and cannot be read (error 32): "
       "it could not be put back if install failed; nothing was changed"},
      {"no desktop of all users",
       [](FakePlatform& f) { f.common_desktop.clear(); },
       "this Windows has no desktop of all users"},
  };
}

struct InstallRefusalTest : InstallTest,
                            ::testing::WithParamInterface<size_t> {};

TEST_P(InstallRefusalTest, SaysWhyInOneLineAndChangesNothing) {
  const Refusal refusal = Refusals()[GetParam()];
  SCOPED_TRACE(refusal.name);
  refusal.set_up(fake);
  const CommandOutcome outcome = Install();
  EXPECT_EQ(outcome.status, kExitFailure);
  EXPECT_EQ(outcome.out, "");
  EXPECT_NE(outcome.err.find(refusal.error), std::string::npos) << outcome.err;
  EXPECT_EQ(std::count(outcome.err.begin(), outcome.err.end(), '\n'), 1);
  EXPECT_EQ(changes, std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Each, InstallRefusalTest,
                         ::testing::Range<size_t>(0, Refusals().size()));

// Looking needs no rights.
TEST_F(InstallTest, CheckingNeedsNoRights) {
  fake.admin_rights = AdminRights::kNotElevated;
  const CommandOutcome outcome = Install({"--check"});
  EXPECT_EQ(outcome.status, kExitFailure);
  EXPECT_NE(outcome.out.find("not ready\n"), std::string::npos);
  EXPECT_EQ(changes, std::vector<std::string>{});
}

// Every start writes the launcher's header into the workgroup file there:
// another site's file, or another version of this one, is never met by a
// half-set workstation.
TEST_F(InstallTest, AnotherWorkgroupFileThereIsRefusedUnlessReplaced) {
  fake.PutFile(WorkgroupThere(), Workgroup(8192));
  CommandOutcome outcome = Install();
  EXPECT_EQ(outcome.status, kExitFailure);
  EXPECT_EQ(outcome.out, "");
  EXPECT_EQ(outcome.err,
            "zelmora-admin: the workgroup file in C:\\WINDOWS\\system32 "
            "differs from the given one beyond its first 100 bytes (another "
            "site's, or another version of it): it is left alone "
            "(--replace-workgroup replaces it); nothing was changed\n");
  EXPECT_EQ(changes, std::vector<std::string>{});
  EXPECT_FALSE(fake.HasFile("C:\\ZelmoraApp\\zelmora.exe"));
  EXPECT_EQ(Install({"--check"}).err, outcome.err);

  outcome = Install({"--replace-workgroup"});
  EXPECT_EQ(outcome.status, kExitOk) << outcome.out;
  EXPECT_EQ(fake.FileBytes(WorkgroupThere()), Workgroup());

  // Its header differs (every start writes it) and it is hidden: the
  // start would not see it, so it is shown again, and not rewritten.
  std::string header_changed = Workgroup();
  header_changed[5] = 'z';
  fake.PutFile(WorkgroupThere(), header_changed, kAttrHidden | kAttrArchive);
  outcome = Install();
  EXPECT_EQ(outcome.status, kExitOk) << outcome.out;
  EXPECT_NE(outcome.out.find(": done: made visible: it was hidden\n"),
            std::string::npos)
      << outcome.out;
  EXPECT_EQ(fake.FileBytes(WorkgroupThere()), header_changed);
  EXPECT_EQ(fake.FindFile(WorkgroupThere())->attributes, kAttrArchive);
}

// What install may write, as it is: the folder, and each file's bytes and
// attributes ("-" for none).
std::vector<std::string> Workstation(InstallTest& test) {
  FakePlatform& fake = test.fake;
  uint32_t attributes = 0;
  std::vector<std::string> state = {
      std::string("folder ") +
      (fake.GetAttributes(kFolder, &attributes) == 0 ? "+" : "-")};
  for (const std::string& path :
       {test.WorkgroupThere(), std::string("C:\\ZelmoraApp\\zelmora.exe"),
        std::string("C:\\ZelmoraApp\\zelmora-admin.exe"),
        std::string(kShortcut)}) {
    for (const std::string& name : {path, path + ".part"}) {
      const FakePlatform::FileData* file = fake.FindFile(name);
      state.push_back(test.Shown(name) + " " +
                      (file ? std::to_string(file->attributes) + " " +
                                  file->bytes.substr(0, 40)
                            : std::string("-")));
    }
  }
  return state;
}

struct FailedWrite {
  const char* name;
  bool set_up_before;  // an earlier release's files are there
  FakeOperation failing;
  const char* path;
  const char* says;
};

const FailedWrite kFailedWrites[] = {
    {"the launcher on a new workstation", false, FakeOperation::kMove,
     "C:\\ZelmoraApp\\zelmora.exe.part",
     "launcher C:\\ZelmoraApp\\zelmora.exe could not be copied (error 5)"},
    {"the launcher over an earlier one", true, FakeOperation::kMove,
     "C:\\ZelmoraApp\\zelmora.exe.part",
     "launcher C:\\ZelmoraApp\\zelmora.exe could not be copied (error 5)"},
    {"the shortcut, last", true, FakeOperation::kWrite,
     "C:\\Users\\Public\\Desktop\\Zelmora.lnk.part",
     "shortcut C:\\Users\\Public\\Desktop\\Zelmora.lnk could not be made "
     "(error 5)"},
};

void PrintTo(const FailedWrite& failed, std::ostream* out) {
  *out << failed.name;
}

struct InstallFailedWriteTest : InstallTest,
                                ::testing::WithParamInterface<FailedWrite> {};

// A write that fails midway puts back every file written before it: the
// workstation is as it was, a new one or one set up before (a workgroup
// file of the site's older version, hidden; a read-only tool).
TEST_P(InstallFailedWriteTest, PutsBackWhatWasWrittenBeforeIt) {
  const FailedWrite& c = GetParam();
  SCOPED_TRACE(c.name);
  if (c.set_up_before) {
    fake.AddDirectory(kFolder);
    fake.PutFile("C:\\ZelmoraApp\\zelmora.exe", "the old launcher");
    fake.PutFile("C:\\ZelmoraApp\\zelmora-admin.exe", "the old tool",
                 kAttrReadOnly | kAttrArchive);
    fake.PutFile(kShortcut, "shortcut\nC:\\Old\\zelmora.exe\nC:\\Old");
    std::string older = Workgroup(2048);
    older[7] = 'q';
    fake.PutFile(WorkgroupThere(), older, kAttrHidden | kAttrArchive);
  }
  const std::vector<std::string> before = Workstation(*this);
  fail_operation = c.failing;
  fail_path = c.path;
  fail_error = kErrorAccessDenied;
  const CommandOutcome outcome = Install({"--replace-workgroup"});
  EXPECT_EQ(outcome.status, kExitFailure);
  EXPECT_EQ(outcome.out, "");
  EXPECT_EQ(outcome.err, std::string("zelmora-admin: ") + c.says +
                             "; what install had changed before is put "
                             "back; nothing was changed\n");
  EXPECT_EQ(Workstation(*this), before);
  // The workgroup file and the tool had been written.
  for (const std::string& written :
       {Shown(WorkgroupThere()) + ".part",
        std::string("C:\\ZelmoraApp\\zelmora-admin.exe.part")}) {
    EXPECT_NE(std::find(changes.begin(), changes.end(), "move " + written),
              changes.end())
        << written;
  }
}

INSTANTIATE_TEST_SUITE_P(Each, InstallFailedWriteTest,
                         ::testing::ValuesIn(kFailedWrites));

TEST_F(InstallTest, WhatCannotBePutBackIsNamed) {
  fail_operation = FakeOperation::kMove;
  fail_path = "C:\\ZelmoraApp\\zelmora.exe.part";
  fail_error = kErrorAccessDenied;
  fake.fault = [this, inner = fake.fault](FakeOperation operation,
                                          const std::string& path) {
    if (operation == FakeOperation::kDelete &&
        path == "C:\\ZelmoraApp\\zelmora-admin.exe") {
      return uint32_t{kErrorSharingViolation};
    }
    return inner(operation, path);
  };
  const CommandOutcome outcome = Install();
  EXPECT_EQ(outcome.status, kExitFailure);
  EXPECT_EQ(outcome.err,
            "zelmora-admin: launcher C:\\ZelmoraApp\\zelmora.exe could not be "
            "copied (error 5); could not put back tool "
            "C:\\ZelmoraApp\\zelmora-admin.exe (error 32), folder "
            "C:\\ZelmoraApp (error 145): set the workstation up again, or put "
            "them back by hand\n");
  // What could be put back was.
  EXPECT_FALSE(fake.HasFile(WorkgroupThere()));
}

// The shell opens a file that appears on a desktop to show it: the trial
// file's removal and the shortcut's rename wait for it rather than fail.
TEST_F(InstallTest, TheDesktopsFilesHeldForAMomentByTheShell) {
  int held = 0;
  fake.fault = [&held, inner = fake.fault](FakeOperation operation,
                                           const std::string& path) {
    const bool on_desktop = path.rfind("C:\\Users\\Public\\Desktop\\", 0) == 0;
    if (on_desktop &&
        (operation == FakeOperation::kDelete ||
         operation == FakeOperation::kMove) &&
        held++ % 3 != 2) {
      return uint32_t{kErrorSharingViolation};
    }
    return inner(operation, path);
  };
  const CommandOutcome outcome = Install();
  EXPECT_EQ(outcome.status, kExitOk) << outcome.err << outcome.out;
  Shortcut shortcut;
  EXPECT_EQ(fake.ReadShortcut(kShortcut, &shortcut), 0u);
  EXPECT_FALSE(fake.HasFile(std::string(kShortcut) + ".part"));
}

// A folder that takes no new file is found by trying, before anything is
// written.
TEST_F(InstallTest, AFolderThatCannotBeWrittenIsFoundFirst) {
  for (const std::string folder : {"C:\\ZelmoraApp", "C:\\WINDOWS\\system32",
                                   "C:\\Users\\Public\\Desktop"}) {
    SCOPED_TRACE(folder);
    SetUp();
    fake.AddDirectory(kFolder);
    const FaultHook inner = fake.fault;
    fake.fault = [this, inner, folder](FakeOperation operation,
                                       const std::string& path) {
      if (operation == FakeOperation::kOpen &&
          path.rfind(folder + "\\", 0) == 0 && !fake.HasFile(path)) {
        return uint32_t{kErrorAccessDenied};
      }
      return inner(operation, path);
    };
    const std::vector<std::string> before = Workstation(*this);
    const CommandOutcome outcome = Install();
    EXPECT_EQ(outcome.status, kExitFailure);
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(outcome.err, "zelmora-admin: cannot write in " + folder +
                               " (error 5); nothing was changed\n");
    EXPECT_EQ(Workstation(*this), before);
    // Only the working files that found the folders before it writable,
    // gone again.
    for (const std::string& change : changes) {
      EXPECT_EQ(change.rfind("delete ", 0), 0u) << change;
      EXPECT_EQ(change.substr(change.size() - 5), ".part") << change;
    }
  }
}

TEST_F(InstallTest, WrongWordsAndTheNativeTool) {
  for (const std::vector<std::string>& words :
       {std::vector<std::string>{"install", "--workgroup-file", kSource},
        {"install", kFolder},
        {"install", kFolder, "--workgroup-file", kSource, "--force"}}) {
    const CommandOutcome outcome = RunCommand(fake, words);
    EXPECT_EQ(outcome.status, kExitUsage) << outcome.err;
  }
  std::ostringstream out, err;
  EXPECT_EQ(RunAdminTool(
                {"install", kFolder, "--workgroup-file", kSource}, false,
                [&]() -> Platform& { return fake; }, out, err),
            kExitUsage);
  EXPECT_EQ(err.str(),
            "zelmora-admin: install needs the Windows build "
            "(zelmora-admin.exe): it runs on the workstation it sets up\n");
}

}  // namespace
}  // namespace zelmora::admin
