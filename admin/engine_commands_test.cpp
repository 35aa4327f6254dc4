#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "admin/command.h"
#include "admin/command_runner_for_tests.h"
#include "platform/fake_platform.h"
#include "tools/jetwrite/csv_table.h"
#include "tools/jetwrite/jet_writer.h"

namespace zelmora::admin {
namespace {

using Outcome = CommandOutcome;

class EngineCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform_.AddDirectory("C:\\db");
    Put("C:\\db\\v3.mdb", 3,
        {{"msysver", "ver:text,ver_date:datetime\n2.5b,2024-01-31 08:30:00\n"},
         {"items",
          "n:long,name:text,price:currency,ok:boolean,blob:ole\n"
          "1,\"say \"\"hi\"\"\",12.5,1,00ff\n,,,,\n"}});
    Put("C:\\db\\null.mdb", 4,
        {{"msysver", "ver:text,ver_date:datetime\n,\n"}});
    Put("C:\\db\\empty.mdb", 4, {{"msysver", "ver:text,ver_date:datetime\n"}});
  }

  void Put(const std::string& path, int version,
           const std::vector<std::pair<std::string, std::string>>& tables) {
    std::vector<engine::WriterTable> parsed;
    for (const auto& [name, csv] : tables) {
      parsed.push_back(engine::ParseCsvTable(name, csv));
    }
    engine::WriterOptions options;
    options.version = version;
    platform_.PutFile(path, engine::WriteJetDatabaseToString(options, parsed));
  }

  Outcome Run(const std::vector<std::string>& words) {
    return RunCommand(platform_, words);
  }

  FakePlatform platform_;
};

TEST_F(EngineCommandsTest, PrintsWhatTheDatabaseHolds) {
  struct Case {
    std::vector<std::string> words;
    std::string out;
  } cases[] = {
      {{"version", "C:\\db\\v3.mdb"},
       "ver=\"2.5b\"\nver_date=2024-01-31 08:30:00\n"},
      {{"version", "C:\\db\\null.mdb"}, "ver=\nver_date=\n"},
      {{"tables", "C:\\db\\v3.mdb"}, "msysver\nitems\n"},
      {{"rows", "C:\\db\\v3.mdb", "items"},
       "n,name,price,ok,blob\n1,\"say \"\"hi\"\"\",12.5,1,\n,,,0,\n"},
  };
  for (const Case& c : cases) {
    const Outcome outcome = Run(c.words);
    EXPECT_EQ(outcome.status, kExitOk) << c.words[0];
    EXPECT_EQ(outcome.out, c.out);
    EXPECT_EQ(outcome.err, "");
  }
}

TEST_F(EngineCommandsTest, FailuresAndMisuse) {
  struct Case {
    std::vector<std::string> words;
    int status;
    std::string err_part;
  } cases[] = {
      {{"version", "C:\\db\\empty.mdb"}, kExitFailure, "error 3021: "},
      {{"version", "C:\\db\\missing.mdb"}, kExitFailure, "error 3024: "},
      {{"rows", "C:\\db\\v3.mdb", "nope"}, kExitFailure, "error 3078: "},
      {{"version"}, kExitUsage, "expected one database file"},
      {{"rows", "C:\\db\\v3.mdb"}, kExitUsage, "expected a database file"},
      {{"tables", "C:\\db\\v3.mdb", "--fast"}, kExitUsage, "unknown option"},
  };
  for (const Case& c : cases) {
    const Outcome outcome = Run(c.words);
    EXPECT_EQ(outcome.status, c.status) << c.words[0];
    EXPECT_NE(outcome.err.find(c.err_part), std::string::npos) << outcome.err;
    EXPECT_EQ(std::count(outcome.err.begin(), outcome.err.end(), '\n'), 1);
  }
}

TEST_F(EngineCommandsTest, StatsCountTheBytesReadFromTheFile) {
  const Outcome outcome = Run({"version", "--stats", "C:\\db\\v3.mdb"});
  EXPECT_EQ(outcome.status, kExitOk);
  EXPECT_EQ(outcome.err,
            "bytes read: " + std::to_string(platform_.bytes_read) + "\n");
  EXPECT_LE(platform_.bytes_read, 6u * 2048);
}

}  // namespace
}  // namespace zelmora::admin
