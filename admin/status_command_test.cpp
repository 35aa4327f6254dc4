// What `status` prints; what it predicts is tested against the start
// itself in launcher/next_start_test.cpp.
#include <gtest/gtest.h>

#include <sstream>

#include "admin/command.h"
#include "admin/command_runner_for_tests.h"
#include "admin/json_writer.h"
#include "closure/closure_file.h"
#include "common/registry_text.h"
#include "concealed/concealed_values.h"
#include "digest/content_digest.h"
#include "digest/digest_file.h"
#include "launcher/version_db_for_tests.h"
#include "platform/fake_platform.h"

namespace zelmora::admin {
namespace {

const char kAccessKey[] =
    "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Office\\8.0\\Access\\BidiEx32\\"
    "Application";

bool ShowsASecret(FakePlatform& fake, const std::string& text) {
  for (const std::string& secret :
       {WorkgroupName(fake), DbUser(fake), DbPassword(fake)}) {
    if (text.find(secret) != std::string::npos) return true;
  }
  return false;
}

TEST(StatusCommand, TellsTheOutcomeInBothFormsAndNoSecret) {
  const struct {
    const char* name;
    bool workgroup, held, access;
    const char* outcome;
    const char* sentence;
  } cases[] = {
      {"no local copy", true, false, true, "\"M3\"", "show M3 (no local copy"},
      {"workgroup file missing", false, false, true, "\"M1\"",
       "the workgroup file is missing"},
      {"workgroup file held", true, true, true, "\"failure\"",
       "cannot be restored: error 32"},
      {"Access not registered", true, false, false, "\"M2\"",
       "Access 97 is not registered"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakePlatform fake;
    fake.module_path = "C:\\Support\\zelmora-admin.exe";
    fake.AddDirectory("C:\\Support");
    if (c.workgroup) fake.PutFile(WorkgroupPath(fake), "workgroup");
    if (c.held) fake.FindFile(WorkgroupPath(fake))->held_exclusively = true;
    if (c.access) {
      fake.PutRegValue(kAccessKey, "Path",
                       std::string("C:\\Access\\MSACCESS.EXE") + '\0');
    }
    const CommandOutcome text = RunCommand(fake, {"status"});
    const CommandOutcome json = RunCommand(fake, {"status", "--json"});
    for (const CommandOutcome* outcome : {&text, &json}) {
      EXPECT_EQ(outcome->status, kExitOk) << outcome->err;
      EXPECT_EQ(outcome->err, "");
      EXPECT_FALSE(ShowsASecret(fake, outcome->out)) << "a secret is shown";
      EXPECT_NE(outcome->out.find(c.sentence), std::string::npos)
          << outcome->out;
    }
    EXPECT_NE(text.out.find("Launcher folder:    C:\\Support\\\n"),
              std::string::npos)
        << text.out;
    EXPECT_NE(json.out.find("\"outcome\": " + std::string(c.outcome)),
              std::string::npos);
    EXPECT_EQ(json.out.front(), '{');
    EXPECT_EQ(json.out.substr(json.out.size() - 2), "}\n");
  }
}

TEST(StatusCommand, ShowsAClosureInForceOrExpired) {
  FakePlatform fake;
  fake.module_path = "C:\\Support\\zelmora-admin.exe";
  fake.AddDirectory("C:\\Support");
  fake.AddDirectory("N:\\net");
  fake.PutFile(WorkgroupPath(fake), "workgroup");
  fake.PutRegValue(kSettingsKey, "pat",
                   std::string("N:\\net\\zelmora.mde") + '\0');
  Closure closure;
  closure.message = "مغلق\r\nللجرد";
  closure.has_until = true;
  closure.until = ClosureUntil{2026, 12, 13, 9, 0};
  fake.PutFile("N:\\net\\zelmora.closed", FormatClosure(closure));

  CommandOutcome text = RunCommand(fake, {"status"});
  EXPECT_NE(text.out.find("Closure:            closed until 2026-12-13 "
                          "09:00\n                    مغلق\n"
                          "                    للجرد\n"),
            std::string::npos)
      << text.out;
  CommandOutcome json = RunCommand(fake, {"status", "--json"});
  EXPECT_NE(json.out.find("\"outcome\": \"closed\""), std::string::npos);
  EXPECT_NE(json.out.find("\"closure\": {\n    \"in_force\": true,\n    "
                          "\"expired\": false,\n    \"readable\": true,\n"
                          "    \"message\": \"مغلق\\r\\nللجرد\",\n    "
                          "\"until\": \"2026-12-13 09:00\"\n  }"),
            std::string::npos)
      << json.out;

  fake.now = LocalTime{2026, 12, 13, 9, 0, 0, 0, 180};
  text = RunCommand(fake, {"status"});
  EXPECT_NE(text.out.find("Closure:            closure expired at 2026-12-13 "
                          "09:00, it holds nothing back\n"),
            std::string::npos)
      << text.out;
  fake.DeleteFile("N:\\net\\zelmora.closed");
  json = RunCommand(fake, {"status", "--json"});
  EXPECT_NE(json.out.find("\"closure\": null"), std::string::npos);
}

TEST(StatusCommand, AppFolderAndMisuse) {
  FakePlatform fake;
  fake.AddDirectory("D:\\Apps\\Zelmora");
  const CommandOutcome named = RunCommand(
      fake, {"status", "--app-folder", "D:\\Apps\\Zelmora", "--json"});
  EXPECT_NE(named.out.find("\"app_folder\": \"D:\\\\Apps\\\\Zelmora\\\\\""),
            std::string::npos)
      << named.out;
  EXPECT_NE(
      named.out.find("\"path\": \"D:\\\\Apps\\\\Zelmora\\\\zelmora.mde\""),
      std::string::npos);
  for (const std::vector<std::string>& words :
       {std::vector<std::string>{"status", "extra"},
        std::vector<std::string>{"status", "--app-folder"},
        std::vector<std::string>{"status", "--verbose"}}) {
    const CommandOutcome outcome = RunCommand(fake, words);
    EXPECT_EQ(outcome.status, kExitUsage);
    EXPECT_EQ(std::count(outcome.err.begin(), outcome.err.end(), '\n'), 1);
  }
}

TEST(JsonWriter, NestsAndEscapes) {
  std::ostringstream out;
  JsonWriter json(out);
  json.BeginObject();
  json.Text("text", "a\"b\\c\r\n\x01 عربي");
  json.BeginArray("list");
  json.BeginObject();
  json.Number("n", 3.5);
  json.Boolean("b", false);
  json.EndObject();
  json.EndArray();
  json.BeginArray("empty");
  json.EndArray();
  json.EndObject();
  EXPECT_EQ(out.str(),
            "{\n"
            "  \"text\": \"a\\\"b\\\\c\\r\\n\\u0001 عربي\",\n"
            "  \"list\": [\n"
            "    {\n"
            "      \"n\": 3.5,\n"
            "      \"b\": false\n"
            "    }\n"
            "  ],\n"
            "  \"empty\": []\n"
            "}\n");
}

TEST(AdminTool, EveryCommandAnswersHelpAndTheToolItsVersion) {
  FakePlatform fake;
  for (const Command& command : AllCommands()) {
    const CommandOutcome help = RunCommand(fake, {command.name, "--help"});
    EXPECT_EQ(help.status, kExitOk) << command.name;
    EXPECT_EQ(help.out.rfind(
                  std::string("usage: zelmora-admin ") + command.name + " ", 0),
              0u)
        << help.out;
    EXPECT_EQ(help.err, "");
  }
  const CommandOutcome version = RunCommand(fake, {"--version"});
  EXPECT_EQ(version.status, kExitOk);
  EXPECT_EQ(version.out.rfind("zelmora-admin ", 0), 0u);
  EXPECT_EQ(RunCommand(fake, {"no-such-command"}).status, kExitUsage);
}

// Whether the master a start would fetch was published with its digest.
TEST(StatusCommand, SaysWhetherTheMasterIsVerified) {
  const char kNetwork[] = "N:\\share\\zelmora.mde";
  FakePlatform fake;
  fake.AddDirectory("N:\\share");
  fake.PutFile(WorkgroupPath(fake), std::string(4096, 'w'));
  fake.PutRegValue(kSettingsKey, "pat", std::string(kNetwork) + '\0');
  fake.PutFile(kNetwork, VersionDb("4"));
  const auto status = [&] {
    return std::make_pair(RunCommand(fake, {"status"}).out,
                          RunCommand(fake, {"status", "--json"}).out);
  };
  auto shown = status();
  EXPECT_NE(shown.first.find("Master digest:      not verified: no digest was "
                             "published (copied by hand?)"),
            std::string::npos)
      << shown.first;
  EXPECT_NE(shown.second.find("\"verified\": false"), std::string::npos);
  EXPECT_NE(shown.second.find("\"digest\": \"none\""), std::string::npos);

  FileStamp stamp;
  fake.GetFileStamp(kNetwork, &stamp);
  fake.PutFile(DigestFilePath(kNetwork),
               DigestFileText({{stamp, 4, DigestOf(VersionDb("4"))}}));
  shown = status();
  EXPECT_NE(shown.first.find("Master digest:      verified"), std::string::npos)
      << shown.first;
  EXPECT_NE(shown.second.find("\"verified\": true"), std::string::npos);
  EXPECT_NE(shown.first.find("Update due:         yes\n"), std::string::npos);
  EXPECT_NE(shown.second.find("\"update_held_back\": \"\""), std::string::npos);

  fake.PutFile(kNetwork, VersionDb("4"));  // copied over by hand
  shown = status();
  EXPECT_NE(shown.first.find("Master digest:      no digest entry (the digest "
                             "file names its version for another file"),
            std::string::npos)
      << shown.first;
  EXPECT_NE(shown.second.find("\"digest\": \"other-files\""),
            std::string::npos);
  // The start would not install it, and says why.
  EXPECT_NE(shown.first.find("Update due:         yes, but held back"),
            std::string::npos)
      << shown.first;
  EXPECT_NE(shown.first.find("Version check:      last failure: the network "
                             "copy has no digest entry yet ("),
            std::string::npos)
      << shown.first;
  EXPECT_NE(shown.second.find("\"update_held_back\": \"the network copy has "
                              "no digest entry yet ("),
            std::string::npos)
      << shown.second;
}

}  // namespace
}  // namespace zelmora::admin
