#include "launcher/startup.h"

#include <gtest/gtest.h>

#include "common/failure.h"
#include "concealed/concealed_values.h"
#include "launcher/form_load_for_tests.h"
#include "launcher/messages.h"
#include "platform/fake_platform.h"

namespace zelmora {
namespace {

const char kAccessKey[] =
    "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Office\\8.0\\Access\\BidiEx32\\"
    "Application";

// A workstation with every prerequisite in place.
void Install(FakePlatform& fake) {
  fake.PutFile(WorkgroupPath(fake), "workgroup");
  fake.PutRegValue(kAccessKey, "Path",
                   std::string("C:\\Access\\MSACCESS.EXE") + '\0');
  fake.PutFile("C:\\Zelmora\\zelmora.mde", "database");
}

int Run(FakePlatform& fake) { return RunFormLoad(fake); }

class StartupTest : public ::testing::Test {
 protected:
  void SetUp() override { Install(fake); }
  int Run() { return zelmora::Run(fake); }

  // The concealed values must never reach test output, even on failure.
  std::string Redacted(std::string text) {
    for (const auto& [secret, label] :
         {std::pair{WorkgroupName(fake), "<workgroup>"},
          std::pair{DbUser(fake), "<user>"},
          std::pair{DbPassword(fake), "<password>"}}) {
      for (size_t at; (at = text.find(secret)) != std::string::npos;) {
        text.replace(at, secret.size(), label);
      }
    }
    return text;
  }

  std::string ExpectedLocal(const std::string& access,
                            const std::string& database) {
    return access + "  " + database + " /excl /wrkgrp C:\\WINDOWS\\system32\\" +
           WorkgroupName(fake) + " /user " + DbUser(fake) + " /pwd " +
           DbPassword(fake);
  }

  FakePlatform fake;
};

TEST_F(StartupTest, StartsAccessOnTheLocalCopyAndProcessesEventsThrice) {
  EXPECT_EQ(Run(), 0);
  ASSERT_EQ(fake.starts.size(), 1u);
  const std::string& line = fake.starts[0].command_line;
  EXPECT_TRUE(line == ExpectedLocal("C:\\Access\\MSACCESS.EXE",
                                    "C:\\Zelmora\\zelmora.mde"))
      << Redacted(line);
  EXPECT_EQ(fake.starts[0].mode, WindowMode::kNormalFocus);
  EXPECT_EQ(fake.starts[0].output, ProcessOutput::kShared);
  EXPECT_TRUE(fake.messages.empty());
  EXPECT_EQ(fake.pending_event_rounds, 3);
}

TEST_F(StartupTest, LauncherInADriveRootGetsNoSecondBackslash) {
  fake.module_path = "D:\\zelmora.exe";
  fake.AddDirectory("D:\\");
  fake.PutFile("D:\\zelmora.mde", "database");
  EXPECT_EQ(Run(), 0);
  ASSERT_EQ(fake.starts.size(), 1u);
  EXPECT_TRUE(fake.starts[0].command_line ==
              ExpectedLocal("C:\\Access\\MSACCESS.EXE", "D:\\zelmora.mde"))
      << Redacted(fake.starts[0].command_line);
}

TEST_F(StartupTest, ArgumentsDoNotChangeTheLaunch) {
  fake.command_arguments = "/report";
  EXPECT_EQ(Run(), 0);
  ASSERT_EQ(fake.starts.size(), 1u);
  EXPECT_TRUE(
      fake.starts[0].command_line ==
      ExpectedLocal("C:\\Access\\MSACCESS.EXE", "C:\\Zelmora\\zelmora.mde"));
}

TEST_F(StartupTest, MissingPrerequisitesShowTheirMessageAndStartNothing) {
  struct Case {
    const char* name;
    std::function<void(FakePlatform&)> break_it;
    const char* message;
  };
  const std::vector<Case> cases = {
      {"workgroup file missing",
       [](FakePlatform& f) { f.DeleteFile(WorkgroupPath(f)); }, messages::kM1},
      {"workgroup file hidden",
       [](FakePlatform& f) { f.SetAttributes(WorkgroupPath(f), kAttrHidden); },
       messages::kM1},
      {"workgroup file system",
       [](FakePlatform& f) { f.SetAttributes(WorkgroupPath(f), kAttrSystem); },
       messages::kM1},
      {"Access blank",
       [](FakePlatform& f) {
         f.PutRegValue(kAccessKey, "Path", std::string("   ") + '\0');
       },
       messages::kM2},
      {"local copy missing",
       [](FakePlatform& f) { f.DeleteFile("C:\\Zelmora\\zelmora.mde"); },
       messages::kM3},
      {"workgroup file gone by step 9",
       [](FakePlatform& f) {
         // The first search finds it, the second does not.
         auto searches = std::make_shared<int>(0);
         f.fault = [searches, &f](FakeOperation op, const std::string& path) {
           if (op == FakeOperation::kFind &&
               path.find(WorkgroupName(f)) != std::string::npos &&
               ++*searches > 1) {
             return 1u;
           }
           return 0u;
         };
       },
       messages::kM4},
  };
  for (const Case& c : cases) {
    FakePlatform broken;
    Install(broken);
    c.break_it(broken);
    EXPECT_EQ(zelmora::Run(broken), 0) << c.name;
    ASSERT_EQ(broken.messages.size(), 1u) << c.name;
    EXPECT_EQ(broken.messages[0].text, c.message) << c.name;
    EXPECT_EQ(broken.messages[0].title, messages::kTitle);
    EXPECT_EQ(broken.messages[0].flags, 0u);
    EXPECT_TRUE(broken.starts.empty()) << c.name;
  }
}

TEST_F(StartupTest, FailingStartOfAccessIsSilent) {
  fake.start_error = 2;
  EXPECT_EQ(Run(), 0);
  EXPECT_TRUE(fake.messages.empty());
  EXPECT_EQ(fake.pending_event_rounds, 3);
}

}  // namespace
}  // namespace zelmora
