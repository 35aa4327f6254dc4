// Files from the writer, read by mdbtools (an independent reader) and by this
// engine: both must see the same tables and the same values.
#include <gtest/gtest.h>
#include <iconv.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "engine/csv_export.h"
#include "engine/test_support.h"
#include "platform/system_platform.h"

namespace zelmora::engine {
namespace {

using testing::CsvTables;
using testing::Machine;

struct Field {
  std::string text;
  bool quoted = false;
};
using CsvRows = std::vector<std::vector<Field>>;

CsvRows ParseCsv(const std::string& csv) {
  CsvRows rows;
  size_t i = 0;
  while (i < csv.size()) {
    std::vector<Field> row;
    for (;;) {
      Field field;
      if (i < csv.size() && csv[i] == '"') {
        field.quoted = true;
        for (++i; i < csv.size(); ++i) {
          if (csv[i] == '"') {
            if (i + 1 < csv.size() && csv[i + 1] == '"') {
              field.text += '"';
              ++i;
            } else {
              ++i;
              break;
            }
          } else {
            field.text += csv[i];
          }
        }
      }
      while (i < csv.size() && csv[i] != ',' && csv[i] != '\n') {
        field.text += csv[i++];
      }
      row.push_back(field);
      if (i < csv.size() && csv[i] == ',') {
        ++i;
        continue;
      }
      ++i;
      break;
    }
    rows.push_back(row);
  }
  return rows;
}

class TempDir {
 public:
  TempDir() {
    char pattern[] = "/tmp/zelmora-engine-XXXXXX";
    path_ = mkdtemp(pattern);
  }
  ~TempDir() { std::system(("rm -rf '" + path_ + "'").c_str()); }
  std::string Put(const std::string& name, const std::string& bytes) const {
    const std::string path = path_ + "/" + name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// Runs a shell command; returns its standard output and sets `*status`.
std::string RunShell(const std::string& command, int* status) {
  std::string output;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return output;
  char buffer[65536];
  size_t got;
  while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) {
    output.append(buffer, got);
  }
  const int raw = pclose(pipe);
  *status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return output;
}

std::string MdbExport(const std::string& file, const std::string& table,
                      int code_page = 1256) {
  int status = 0;
  const std::string csv =
      RunShell("MDB_JET3_CHARSET=CP" + std::to_string(code_page) +
                   " mdb-export -b strip -T '%Y-%m-%d %H:%M:%S' '" + file +
                   "' '" + table + "' 2>/dev/null",
               &status);
  EXPECT_EQ(status, 0) << table;
  return csv;
}

// mdb-export strips binary, OLE and GUID values alike; texts it shows
// without quotes when empty.
bool SameValue(const Value& ours, const Field& theirs) {
  switch (ours.kind()) {
    case Value::Kind::kNull:
      return theirs.text.empty() && !theirs.quoted;
    case Value::Kind::kText:
      if (ours.text().size() == 38 && ours.text()[0] == '{') {
        return theirs.text.empty();  // a GUID
      }
      return theirs.text == ours.text();
    case Value::Kind::kNumber: {
      const double a = ours.number();
      const double b = std::strtod(theirs.text.c_str(), nullptr);
      return !theirs.text.empty() &&
             std::fabs(a - b) <= 1e-6 * std::max(1.0, std::fabs(a));
    }
    case Value::Kind::kDate:
      return theirs.text == ours.ToText();
    case Value::Kind::kBoolean:
      return theirs.text == (ours.boolean() ? "1" : "0");
    case Value::Kind::kBinary:
      return theirs.text.empty();
  }
  return false;
}

bool SameRecord(Recordset& rs, const std::vector<std::string>& names,
                const std::vector<Field>& theirs) {
  if (theirs.size() != names.size()) return false;
  for (size_t c = 0; c < names.size(); ++c) {
    if (!SameValue(rs.Field(names[c]), theirs[c])) return false;
  }
  return true;
}

// How mdb-export's records stand against ours.
enum class Order {
  kSame,
  // Moved rows: mdb-export prints them where they now lie, the engine
  // where their slots stand; each record must match one of theirs.
  kMovedRows,
};

// Compares every record of `table` in `file` (whose bytes are `bytes`),
// with Jet 3 text in `code_page`.
void ExpectSameTable(const std::string& file, const std::string& bytes,
                     const std::string& table, Order order = Order::kSame,
                     int code_page = 1256) {
  CsvRows theirs = ParseCsv(MdbExport(file, table, code_page));
  Machine machine(bytes);
  Database db = machine.Open();
  Recordset rs = db.OpenRecordset(table);
  const std::vector<std::string> names = rs.FieldNames();
  ASSERT_FALSE(theirs.empty());
  ASSERT_EQ(theirs[0].size(), names.size());
  for (size_t c = 0; c < names.size(); ++c)
    EXPECT_EQ(theirs[0][c].text, names[c]);
  size_t r = 1;
  for (; !rs.eof(); rs.MoveNext(), ++r) {
    ASSERT_LT(r, theirs.size()) << table << ": mdb-export has fewer records";
    if (order == Order::kMovedRows) {
      size_t match = r;
      while (match < theirs.size() && !SameRecord(rs, names, theirs[match])) {
        ++match;
      }
      ASSERT_LT(match, theirs.size())
          << table << ": our record " << r << " is not among mdb-export's";
      std::swap(theirs[r], theirs[match]);
    }
    ASSERT_EQ(theirs[r].size(), names.size()) << table << " record " << r;
    for (size_t c = 0; c < names.size(); ++c) {
      const Value value = rs.Field(names[c]);
      EXPECT_TRUE(SameValue(value, theirs[r][c]))
          << table << " record " << r << " field " << names[c] << ": ours '"
          << testing::Render(value) << "', mdb-export '" << theirs[r][c].text
          << "'";
    }
  }
  EXPECT_EQ(r, theirs.size()) << table << ": mdb-export has more records";
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string Repeat(const std::string& piece, size_t count) {
  std::string out;
  for (size_t i = 0; i < count; ++i) out += piece;
  return out;
}

CsvTables SampleTables() {
  std::ostringstream long_values;
  long_values << "k:long,m:memo,o:ole\n";
  for (size_t size : {1, 40, 1000, 1030, 5000, 100000}) {
    long_values << size << ",\"" << testing::RepeatedText("نص memo ", size)
                << "\"," << Repeat("ab", size) << "\n";
  }
  std::ostringstream offsets;
  offsets << "a:text,b:text,c:text,n:long\n";
  int n = 0;
  for (size_t a : {0, 1, 200, 254, 255}) {
    for (size_t b : {0, 100, 250, 255}) {
      for (size_t c : {0, 1, 253, 255}) {
        offsets << std::string(a, 'a') << ',' << std::string(b, 'b') << ','
                << std::string(c, 'c') << ',' << ++n << "\n";
      }
    }
  }
  std::ostringstream tall;
  tall << "n:long,t:text,d:datetime\n";
  for (int i = 0; i < 2500; ++i) {
    tall << i << ",\"row " << i << "\",2024-01-" << (i % 18 + 10) << " 0"
         << i % 10 << ":30:00\n";
  }
  std::ostringstream wide;
  for (int i = 0; i < 200; ++i)
    wide << (i ? "," : "") << "column_" << i << ":double";
  wide << "\n";
  for (int i = 0; i < 200; ++i) wide << (i ? "," : "") << i * 0.25;
  wide << "\n";
  return {
      {"msysver", "ver:text,ver_date:datetime\n2.5b,2024-01-31\n"},
      {"all",
       "t:text,m:memo,by:byte,i:integer,l:long,s:single,d:double,"
       "c:currency,dt:datetime,b:boolean,bin:binary,o:ole,g:guid,"
       "n:numeric(18;4)\n"
       "\"سلام, \"\"friend\"\"\",short memo,0,-32768,-2147483648,1.5,"
       "-0.000001,922337203685477.5807,1900-03-01,1,00ff10,deadbeef,"
       "{6F9619FF-8B86-D011-B42D-00C04FC964FF},-12345678901234.5678\n"
       "\"\",\"\",255,32767,2147483647,-3.4e38,1e300,"
       "-922337203685477.5808,2100-12-31 23:59:59,0,,,,0.0001\n"
       ",,,,,,,,,,,,,\n"},
      {"long_values", long_values.str()},
      {"offsets", offsets.str()},
      {"tall", tall.str()},
      {"wide", wide.str()},
      {"عربي", "اسم:text,قيمة:long\nأحمد,1\nمُنى,2\n"},
  };
}

// (version, page key, deleted rows)
class MdbToolsTest
    : public ::testing::TestWithParam<std::tuple<int, uint32_t, bool>> {};

INSTANTIATE_TEST_SUITE_P(
    Shapes, MdbToolsTest,
    ::testing::Values(std::make_tuple(3, 0u, false),
                      std::make_tuple(4, 0u, false),
                      std::make_tuple(3, 0x7a3c91e5u, true),
                      std::make_tuple(4, 0x7a3c91e5u, true)));

TEST_P(MdbToolsTest, SameTablesAndValues) {
  const auto [version, key, deleted] = GetParam();
  WriterOptions options;
  options.version = version;
  options.page_key = key;
  std::vector<WriterTable> tables = testing::ParseTables(SampleTables());
  for (WriterTable& table : tables) table.deleted_rows = deleted;
  const std::string bytes = WriteJetDatabaseToString(options, tables);
  TempDir dir;
  const std::string file = dir.Put("sample.mdb", bytes);

  int status = 0;
  EXPECT_EQ(RunShell("mdb-ver '" + file + "'", &status),
            version == 3 ? "JET3\n" : "JET4\n");
  Machine machine(bytes);
  Database db = machine.Open();
  std::string listed;
  for (const std::string& name : db.TableNames()) listed += name + "\n";
  EXPECT_EQ(
      RunShell("MDB_JET3_CHARSET=CP1256 mdb-tables -1 '" + file + "'", &status),
      listed);
  for (const WriterTable& table : tables)
    ExpectSameTable(file, bytes, table.name);
}

TEST(MdbToolsAccessLayoutTest, MovedRowsAndHundredsOfCatalogEntries) {
  // Every other row and every other catalog entry moved as Access moves
  // them, behind 300 entries of forms, reports, macros, modules and
  // queries: both readers see each row once, mdb-export in another order.
  const CsvTables sample = SampleTables();
  const std::vector<std::string> names = {"msysver", "all", "offsets", "عربي"};
  for (int version : {3, 4}) {
    WriterOptions options;
    options.version = version;
    options.catalog_entries = 300;
    options.moved_catalog_rows = true;
    std::vector<WriterTable> tables;
    for (const auto& [name, csv] : sample) {
      if (std::find(names.begin(), names.end(), name) == names.end()) continue;
      tables.push_back(ParseCsvTable(name, csv));
      tables.back().moved_rows = true;
      tables.back().deleted_rows = name == "offsets";
    }
    const std::string bytes = WriteJetDatabaseToString(options, tables);
    TempDir dir;
    const std::string file = dir.Put("layout.mdb", bytes);
    Machine machine(bytes);
    std::vector<std::string> ours = machine.Open().TableNames();
    int status = 0;
    std::vector<std::string> theirs = Lines(RunShell(
        "MDB_JET3_CHARSET=CP1256 mdb-tables -1 '" + file + "'", &status));
    std::sort(ours.begin(), ours.end());
    std::sort(theirs.begin(), theirs.end());
    EXPECT_EQ(ours, theirs);
    for (const WriterTable& table : tables) {
      ExpectSameTable(file, bytes, table.name, Order::kMovedRows);
    }
  }
}

// Every character of code page `code_page` from 0xA0 up, as the build
// host's converter reads it, each followed by a space (so that no reader
// joins a letter and a combining mark of code page 1258 into one).
std::string HighHalf(int code_page) {
  iconv_t converter =
      iconv_open("UTF-8", ("CP" + std::to_string(code_page)).c_str());
  if (converter == reinterpret_cast<iconv_t>(-1)) return "";
  std::string text;
  for (int byte = 0xa0; byte <= 0xff; ++byte) {
    char in[1] = {static_cast<char>(byte)};
    char out[16];
    char* in_at = in;
    char* out_at = out;
    size_t in_left = 1;
    size_t out_left = sizeof out;
    iconv(converter, nullptr, nullptr, nullptr, nullptr);
    if (iconv(converter, &in_at, &in_left, &out_at, &out_left) == 0 &&
        iconv(converter, nullptr, nullptr, &out_at, &out_left) == 0) {
      text.append(out, static_cast<size_t>(out_at - out));
      text += ' ';
    }
  }
  iconv_close(converter);
  return text;
}

TEST(MdbToolsCodePageTest, Jet3TextInEachSingleByteCodePage) {
  for (int code_page :
       {874, 1250, 1251, 1252, 1253, 1254, 1255, 1256, 1257, 1258}) {
    const std::string letters = HighHalf(code_page);
    ASSERT_GT(letters.size(), 60u) << code_page;
    WriterOptions options;
    options.version = 3;
    options.code_page = static_cast<uint16_t>(code_page);
    const std::string bytes = WriteJetDatabaseToString(
        options,
        testing::ParseTables({{"letters", "t:text,m:memo\n\"" + letters +
                                              "\",\"" + letters + "\"\n"}}));
    TempDir dir;
    const std::string file = dir.Put("cp.mdb", bytes);
    // mdbtools cannot read any Jet 3 file with MDB_JET3_CHARSET=CP1258
    // ("Unable to bind columns from table MSysObjects"): the build host's
    // converter holds back a letter of that code page in case a combining
    // mark follows. The letters themselves still check the engine there.
    if (code_page != 1258) {
      ExpectSameTable(file, bytes, "letters", Order::kSame, code_page);
    }
    Machine machine(bytes);
    EXPECT_EQ(machine.Open().OpenRecordset("letters").Field("m").text(),
              letters)
        << code_page;
  }
}

// The build host's own conversions of code pages, beside the fake's files.
struct HostCodePages : FakePlatform {
  bool FromCodePage(uint32_t code_page, const std::string& bytes,
                    std::string* text) override {
    return system->locale().FromCodePage(code_page, bytes, text);
  }
  std::unique_ptr<SystemPlatform> system = MakeSystemPlatform();
};

TEST(MdbToolsCodePageTest, Jet3DoubleByteCodePagesThroughTheSystem) {
  const std::pair<int, const char*> cases[] = {
      {932, "日本語のテキスト、半角ｶﾅ"},
      {936, "简体中文文本"},
      {949, "한국어 텍스트"},
      {950, "繁體中文文字"},
  };
  for (const auto& [code_page, text] : cases) {
    WriterOptions options;
    options.version = 3;
    options.code_page = static_cast<uint16_t>(code_page);
    const std::string bytes = WriteJetDatabaseToString(
        options,
        testing::ParseTables({{"t", std::string("v:text,m:memo\n\"") + text +
                                        "\",\"" + text + "\"\n"}}));
    TempDir dir;
    const std::string file = dir.Put("dbcs.mdb", bytes);
    HostCodePages host;
    host.AddDirectory(testing::kFolder);
    host.PutFile(testing::kDbPath, bytes);
    DbEngine engine(host);
    Recordset rs = engine.DefaultWorkspace()
                       .OpenDatabase(testing::kDbPath)
                       .OpenRecordset("t");
    EXPECT_EQ(rs.Field("v").text(), text) << code_page;
    EXPECT_EQ(rs.Field("m").text(), text) << code_page;
    EXPECT_EQ(MdbExport(file, "t", code_page),
              std::string("v,m\n\"") + text + "\",\"" + text + "\"\n");
  }
}

// Rows whose memos push the data pages apart: the table needs a usage map
// made of map pages.
std::string SpreadCsv() {
  std::ostringstream csv;
  csv << "n:long,m:memo\n";
  for (int i = 0; i < 700; ++i)
    csv << i << "," << std::string(3000, 'm') << "\n";
  return csv.str();
}

TEST(MdbToolsFillerTest, FillerAndSpreadTablesWithPagedMaps) {
  for (int version : {3, 4}) {
    WriterOptions options;
    options.version = version;
    options.filler_mb = 2;
    const std::string bytes = WriteJetDatabaseToString(
        options, testing::ParseTables({{"msysver", "ver:text\n\"10\"\n"},
                                       {"spread", SpreadCsv()}}));
    TempDir dir;
    const std::string file = dir.Put("filler.mdb", bytes);
    ExpectSameTable(file, bytes, "msysver");
    ExpectSameTable(file, bytes, "filler");
    ExpectSameTable(file, bytes, "spread");
  }
}

TEST(MdbToolsCsvTest, RowsCommandOutputReadsAsMdbExport) {
  // The CSV the admin tool prints, field for field against mdb-export's.
  const CsvTables tables = SampleTables();
  const std::string bytes = testing::MakeDatabase(4, tables);
  TempDir dir;
  const std::string file = dir.Put("csv.mdb", bytes);
  Machine machine(bytes);
  Database db = machine.Open();
  for (const char* table : {"all", "offsets", "msysver"}) {
    Recordset rs = db.OpenRecordset(table);
    std::ostringstream ours;
    WriteCsv(rs, ours);
    const CsvRows mine = ParseCsv(ours.str());
    const CsvRows theirs = ParseCsv(MdbExport(file, table));
    ASSERT_EQ(mine.size(), theirs.size()) << table;
    for (size_t r = 0; r < mine.size(); ++r) {
      ASSERT_EQ(mine[r].size(), theirs[r].size());
      for (size_t c = 0; c < mine[r].size(); ++c) {
        const std::string& a = mine[r][c].text;
        const std::string& b = theirs[r][c].text;
        char* end_a = nullptr;
        char* end_b = nullptr;
        const double x = std::strtod(a.c_str(), &end_a);
        const double y = std::strtod(b.c_str(), &end_b);
        const bool numbers =
            !a.empty() && !b.empty() && *end_a == '\0' && *end_b == '\0';
        if (numbers) {
          EXPECT_NEAR(x, y, 1e-6 * std::max(1.0, std::fabs(x))) << table;
        } else if (a.size() == 38 && a[0] == '{') {
          EXPECT_EQ(b, "");  // mdb-export strips GUIDs with binaries
        } else {
          EXPECT_EQ(a, b) << table << " record " << r << " field " << c;
        }
      }
    }
  }
}

#ifdef ZELMORA_JETWRITE
TEST(JetwriteToolTest, SameInputSameBytesAndReadableByMdbTools) {
  TempDir dir;
  const std::string csv =
      dir.Put("msysver.csv",
              "ver:text,ver_date:datetime\n\"2.5b\",2024-01-31 08:00:00\n");
  const std::string other =
      dir.Put("items.csv", "n:long,name:text\n1,سلام\n,\n");
  const std::string tool = ZELMORA_JETWRITE;
  int status = -1;
  for (const char* format : {"3", "4"}) {
    const std::string args = std::string(" --format ") + format +
                             " msysver=" + csv + " items=" + other +
                             " --filler-mb 1";
    RunShell(tool + " " + dir.path() + "/a.mdb" + args, &status);
    ASSERT_EQ(status, 0);
    RunShell(tool + " " + dir.path() + "/b.mdb" + args, &status);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(RunShell("cmp " + dir.path() + "/a.mdb " + dir.path() + "/b.mdb",
                       &status),
              "");
    EXPECT_EQ(status, 0);
    EXPECT_EQ(RunShell("MDB_JET3_CHARSET=CP1256 mdb-export " + dir.path() +
                           "/a.mdb items",
                       &status),
              "n,name\n1,\"سلام\"\n,\n");
  }
  RunShell(
      tool + " " + dir.path() + "/c.mdb --format 5 t=" + csv + " 2>/dev/null",
      &status);
  EXPECT_EQ(status, 2);
  const std::string bad = dir.Put("bad.csv", "n:long\nnot a number\n");
  RunShell(
      tool + " " + dir.path() + "/c.mdb --format 4 t=" + bad + " 2>/dev/null",
      &status);
  EXPECT_EQ(status, 1);
}
#endif

}  // namespace
}  // namespace zelmora::engine
