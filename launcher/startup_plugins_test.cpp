// The header restore and the request as the startup sequence runs them.
#include <gtest/gtest.h>

#include "common/registry_text.h"
#include "concealed/concealed_values.h"
#include "launcher/command_lines.h"
#include "launcher/form_load_for_tests.h"
#include "launcher/messages.h"
#include "launcher/request_code.h"
#include "launcher/startup.h"
#include "launcher/workgroup_header.h"
#include "platform/fake_platform.h"
#include "registry/reg_strings.h"

namespace zelmora {
namespace {

const char kAccess[] = "C:\\Access\\MSACCESS.EXE";
const char kAccessKey[] =
    "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Office\\8.0\\Access\\BidiEx32\\"
    "Application";

std::string Stored(const std::string& text) { return text + '\0'; }

class StartupPluginsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fake.PutFile(WorkgroupPath(fake), std::string(4096, '\xEE'));
    fake.PutRegValue(kAccessKey, "Path", Stored(kAccess));
    fake.PutFile("C:\\Zelmora\\zelmora.mde", "database");
  }

  int Run() { return RunFormLoad(fake); }

  void Request(const std::string& code) {
    fake.PutRegValue(kSettingsKey, "OPE", Stored(code));
    fake.PutRegValue(kSettingsKey, "OPE1", Stored("1"));
  }
  bool RequestLeft() {
    return fake.HasRegValue(kSettingsKey, "OPE") ||
           fake.HasRegValue(kSettingsKey, "OPE1");
  }

  LaunchPieces Pieces(const std::string& database) {
    return LaunchPieces{kAccess,
                        database,
                        "C:\\WINDOWS\\system32",
                        WorkgroupName(fake),
                        DbUser(fake),
                        DbPassword(fake)};
  }

  // The concealed values must never reach test output, even on failure.
  std::string Redacted(std::string text) {
    for (const std::string& secret :
         {WorkgroupName(fake), DbUser(fake), DbPassword(fake)}) {
      for (size_t at; (at = text.find(secret)) != std::string::npos;) {
        text.replace(at, secret.size(), "<secret>");
      }
    }
    return text;
  }
  bool HasSecret(const std::string& text) { return Redacted(text) != text; }

  FakePlatform fake;
};

TEST_F(StartupPluginsTest, TheHeaderIsRestoredBeforeTheLaunch) {
  fake.SetAttributes(WorkgroupPath(fake), kAttrReadOnly);
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(fake.FileBytes(WorkgroupPath(fake)).substr(0, 100),
            WorkgroupHeader());
  EXPECT_EQ(fake.FileBytes(WorkgroupPath(fake)).size(), 4096u);
  EXPECT_EQ(fake.starts.size(), 1u);
}

TEST_F(StartupPluginsTest, AHeldWorkgroupFileIsReportedAndNothingStarts) {
  fake.FindFile(WorkgroupPath(fake))->held_exclusively = true;
  EXPECT_EQ(Run(), 1);
  ASSERT_EQ(fake.messages.size(), 1u);
  const std::string& text = fake.messages[0].text;
  EXPECT_NE(text.find("32"), std::string::npos) << Redacted(text);
  EXPECT_NE(text.find("workgroup file"), std::string::npos) << Redacted(text);
  EXPECT_FALSE(HasSecret(text)) << Redacted(text);
  EXPECT_EQ(fake.messages[0].title, messages::kTitle);
  EXPECT_TRUE(fake.starts.empty());
}

TEST_F(StartupPluginsTest, RequestsDecideTheDatabaseOnce) {
  const std::string today = RequestCode(fake.today);
  const struct {
    const char* name;
    const char* code;  // nullptr: no request
    const char* pat;   // nullptr: no "Pat"
    std::string database;
    bool request_mode;
  } cases[] = {
      {"valid", today.c_str(), "N:\\net\\zelmora.mde", "N:\\net\\zelmora.mde",
       true},
      {"valid, other file", today.c_str(), "N:\\net\\other.mdb",
       "N:\\net\\other.mdb", true},
      {"valid, no Pat", today.c_str(), nullptr, "", true},
      {"invalid", "not today", "N:\\net\\zelmora.mde",
       "C:\\Zelmora\\zelmora.mde", false},
      {"none", nullptr, "N:\\net\\zelmora.mde", "C:\\Zelmora\\zelmora.mde",
       false},
  };
  for (const auto& c : cases) {
    FakePlatform& f = fake;
    f.starts.clear();
    if (c.code) Request(c.code);
    if (c.pat) {
      f.PutRegValue(kSettingsKey, "Pat", Stored(c.pat));
    } else {
      DeleteRegValue(f, kSettingsKey, "Pat");
    }
    EXPECT_EQ(Run(), 0) << c.name;
    ASSERT_EQ(f.starts.size(), 1u) << c.name;
    const std::string expected = c.request_mode
                                     ? RequestModeCommand(Pieces(c.database))
                                     : LocalModeCommand(Pieces(c.database));
    EXPECT_TRUE(f.starts[0].command_line == expected)
        << c.name << "\n  got:      " << Redacted(f.starts[0].command_line)
        << "\n  expected: " << Redacted(expected);
    EXPECT_FALSE(RequestLeft()) << c.name;
    EXPECT_EQ(f.pending_event_rounds % 3, 0);
  }
  // Without "Pat" the database piece is empty between its spaces.
  fake.starts.clear();
  DeleteRegValue(fake, kSettingsKey, "Pat");
  Request(today);
  Run();
  ASSERT_EQ(fake.starts.size(), 1u);
  EXPECT_EQ(fake.starts[0].command_line.rfind(
                std::string(kAccess) + "   /excl  /wrkgrp ", 0),
            0u)
      << Redacted(fake.starts[0].command_line);
}

TEST_F(StartupPluginsTest, EarlyExitsRemoveTheRequest) {
  const struct {
    const char* name;
    void (*break_it)(FakePlatform&);
    const char* message;
  } cases[] = {
      {"M1", [](FakePlatform& f) { f.DeleteFile(WorkgroupPath(f)); },
       messages::kM1},
      {"M2",
       [](FakePlatform& f) { f.PutRegValue(kAccessKey, "Path", Stored("  ")); },
       messages::kM2},
  };
  for (const auto& c : cases) {
    fake.messages.clear();
    SetUp();
    c.break_it(fake);
    Request(RequestCode(fake.today));
    EXPECT_EQ(Run(), 0) << c.name;
    ASSERT_EQ(fake.messages.size(), 1u) << c.name;
    EXPECT_EQ(fake.messages[0].text, c.message) << c.name;
    EXPECT_FALSE(RequestLeft()) << c.name;
    EXPECT_TRUE(fake.starts.empty()) << c.name;
  }
}

}  // namespace
}  // namespace zelmora
