// Helpers shared by the engine's tests: databases written by the writer
// from CSV text, placed in the fake platform and opened through the engine.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "engine/db_engine.h"
#include "platform/fake_platform.h"
#include "tests/support/only_in_tests.h"
#include "tools/jetwrite/csv_table.h"
#include "tools/jetwrite/jet_writer.h"

namespace zelmora::engine::testing {

constexpr char kFolder[] = "C:\\data";
constexpr char kDbPath[] = "C:\\data\\zelmora.mde";
constexpr char kWorkgroup[] = "C:\\WINDOWS\\system32\\secret-wg.mdw";

// A table with every column type: extreme values, empty texts, nulls.
inline constexpr char kAllTypesCsv[] =
    "t:text,m:memo,by:byte,i:integer,l:long,s:single,d:double,c:currency,"
    "dt:datetime,b:boolean,bin:binary,o:ole,g:guid,\"n:numeric(18,4)\"\n"
    "\"سلام عليكم, \"\"friend\"\"\",short memo,0,-32768,-2147483648,1.5,"
    "-0.000001,922337203685477.5807,1753-01-01,1,00ff10,deadbeef,"
    "{6F9619FF-8B86-D011-B42D-00C04FC964FF},-12345678901234.5678\n"
    "\"\",\"\",255,32767,2147483647,-3.4e38,1e300,-922337203685477.5808,"
    "9999-12-31 23:59:59,0,,,,0.0001\n"
    ",,,,,,,,,,,,,\n";

inline const std::vector<std::vector<std::string>> kAllTypesRows = {
    {"سلام عليكم, \"friend\"", "short memo", "0", "-32768", "-2147483648",
     "1.5", "-0.000001", "922337203685477.5807", "1753-01-01 00:00:00", "1",
     "0x00ff10", "0xdeadbeef", "{6F9619FF-8B86-D011-B42D-00C04FC964FF}",
     "-12345678901234.5678"},
    {"", "", "255", "32767", "2147483647",
     "-340000000000000000000000000000000000000", "1" + std::string(300, '0'),
     "-922337203685477.5808", "9999-12-31 23:59:59", "0", "<null>", "<null>",
     "<null>", "0.0001"},
    {"<null>", "<null>", "<null>", "<null>", "<null>", "<null>", "<null>",
     "<null>", "<null>", "0", "<null>", "<null>", "<null>", "<null>"},
};

// The first `size` bytes of `piece` repeated, cut back to a whole UTF-8
// character.
inline std::string RepeatedText(const std::string& piece, size_t size) {
  std::string out;
  while (out.size() < size) out += piece;
  out.resize(size);
  size_t lead = out.size();
  while (lead > 0 &&
         (static_cast<unsigned char>(out[lead - 1]) & 0xc0) == 0x80) {
    --lead;
  }
  if (lead > 0) {
    const unsigned char first = static_cast<unsigned char>(out[lead - 1]);
    const size_t length = first < 0x80   ? 1
                          : first < 0xe0 ? 2
                          : first < 0xf0 ? 3
                                         : 4;
    if (out.size() - (lead - 1) < length) out.resize(lead - 1);
  }
  return out;
}

// Tables given as (name, CSV text).
using CsvTables = std::vector<std::pair<std::string, std::string>>;

inline std::vector<WriterTable> ParseTables(const CsvTables& tables) {
  std::vector<WriterTable> parsed;
  for (const auto& [name, csv] : tables) {
    parsed.push_back(ParseCsvTable(name, csv));
  }
  return parsed;
}

inline std::string MakeDatabase(int version, const CsvTables& tables,
                                uint32_t page_key = 0) {
  WriterOptions options;
  options.version = version;
  options.page_key = page_key;
  return WriteJetDatabaseToString(options, ParseTables(tables));
}

// A fake machine holding a workgroup file and the database at kDbPath, and
// an engine set up the way the launcher sets it up.
struct Machine {
  explicit Machine(const std::string& database_bytes) {
    platform.AddDirectory(kFolder);
    platform.AddDirectory("C:\\WINDOWS\\system32");
    platform.PutFile(kWorkgroup, std::string(4096, '\0'));
    platform.PutFile(kDbPath, database_bytes);
    engine.SetSystemDB(kWorkgroup);
    engine.SetDefaultPassword("pa55word");
    engine.SetDefaultUser("operator7");
  }
  Database Open() { return engine.DefaultWorkspace().OpenDatabase(kDbPath); }

  FakePlatform platform;
  DbEngine engine{platform};
};

}  // namespace zelmora::engine::testing

namespace zelmora::engine::testing {

// A value as a test compares it: nulls as "<null>", binary as hexadecimal,
// everything else as its text.
inline std::string Render(const Value& value) {
  if (value.is_null()) return "<null>";
  if (value.kind() != Value::Kind::kBinary) return value.ToText();
  std::string hex = "0x";
  for (unsigned char byte : value.bytes()) {
    static const char kDigits[] = "0123456789abcdef";
    hex += kDigits[byte >> 4];
    hex += kDigits[byte & 15];
  }
  return hex;
}

inline std::vector<std::vector<std::string>> Records(Database& db,
                                                     const std::string& table) {
  Recordset rs = db.OpenRecordset(table, kOpenTable);
  const std::vector<std::string> names = rs.FieldNames();
  std::vector<std::vector<std::string>> rows;
  for (; !rs.eof(); rs.MoveNext()) {
    std::vector<std::string> row;
    for (const std::string& name : names) row.push_back(Render(rs.Field(name)));
    rows.push_back(row);
  }
  return rows;
}

// Reads every field of every record of every user table.
inline void ReadEverything(Database& db) {
  for (const std::string& table : db.TableNames()) Records(db, table);
}

}  // namespace zelmora::engine::testing
