// The engine as the launcher drives it: settings, opening databases and the
// failures it must tell apart, the version table's cases, and its cost.
#include "engine/db_engine.h"

#include <gtest/gtest.h>

#include "engine/bytes.h"
#include "engine/format.h"
#include "engine/rc4.h"
#include "engine/test_support.h"

namespace zelmora::engine {
namespace {

using testing::CsvTables;
using testing::kDbPath;
using testing::kWorkgroup;
using testing::Machine;
using testing::MakeDatabase;
using testing::Render;

const char kVersionCsv[] = "ver:text,ver_date:datetime\n2.5b,2024-01-31\n";

long FailureOf(const std::function<void()>& step, std::string* description) {
  try {
    step();
  } catch (const Failure& failure) {
    if (description) *description = failure.description();
    return failure.number();
  }
  return 0;
}

void ExpectNoSecret(const std::string& description) {
  for (const char* secret : {"secret-wg", "pa55word", "operator7"}) {
    EXPECT_EQ(description.find(secret), std::string::npos) << description;
  }
}

class EngineTest : public ::testing::TestWithParam<int> {};
INSTANTIATE_TEST_SUITE_P(Versions, EngineTest, ::testing::Values(3, 4));

TEST_P(EngineTest, VersionTableCasesReadAsStored) {
  struct Case {
    const char* cell;  // as written in the CSV
    const char* ver;   // as read back
  } cases[] = {
      {"2.5b", "2.5b"}, {"10", "10"},   {"9", "9"},
      {"\"\"", ""},     {"", "<null>"}, {"\" 3.5 \"", " 3.5 "},
  };
  for (const Case& c : cases) {
    const std::string csv = std::string("ver:text,ver_date:datetime\n") +
                            c.cell + ",2024-01-31 10:20:30\n" +
                            "99,2030-01-01\n";
    Machine machine(MakeDatabase(GetParam(), CsvTables{{"msysver", csv}}));
    Database db = machine.Open();
    Recordset rs = db.OpenRecordset("msysver", kOpenTable);
    ASSERT_FALSE(rs.eof());
    EXPECT_EQ(Render(rs.Field("ver")), c.ver) << c.cell;
    const Value date = rs.Field("ver_date");
    EXPECT_EQ(date.kind(), Value::Kind::kDate);
    EXPECT_EQ(date.ToText(), "2024-01-31 10:20:30");
    rs.Close();
    db.Close();
  }
}

TEST_P(EngineTest, EmptyTableHasNoCurrentRecord) {
  Machine machine(MakeDatabase(
      GetParam(), CsvTables{{"msysver", "ver:text,ver_date:datetime\n"}}));
  Database db = machine.Open();
  Recordset rs = db.OpenRecordset("msysver", kOpenTable);
  EXPECT_TRUE(rs.eof());
  EXPECT_EQ(FailureOf([&] { rs.Field("ver"); }, nullptr), kNoCurrentRecord);
  EXPECT_EQ(FailureOf([&] { rs.MoveNext(); }, nullptr), kNoCurrentRecord);
  // An unknown field is reported as such even without a record.
  EXPECT_EQ(FailureOf([&] { rs.Field("version"); }, nullptr), kItemNotFound);
}

TEST_P(EngineTest, NamesIgnoreCaseAndUnknownNamesFail) {
  Machine machine(MakeDatabase(
      GetParam(),
      CsvTables{{"MsysVer", kVersionCsv}, {"جدول", "عمود:text\nقيمة\n"}}));
  Database db = machine.Open();
  Recordset rs = db.OpenRecordset("MSYSVER");
  EXPECT_EQ(rs.Field("VER").text(), "2.5b");
  EXPECT_EQ(db.OpenRecordset("جدول").Field("عمود").text(), "قيمة");
  std::string description;
  EXPECT_EQ(FailureOf([&] { db.OpenRecordset("versions"); }, &description),
            kTableNotFound);
  EXPECT_NE(description.find("'versions'"), std::string::npos);
  EXPECT_EQ(FailureOf([&] { rs.Field("nope"); }, nullptr), kItemNotFound);
  EXPECT_EQ(FailureOf([&] { db.OpenRecordset("MsysVer", 3); }, nullptr),
            kInvalidArgument);
  EXPECT_EQ(db.TableNames(), (std::vector<std::string>{"MsysVer", "جدول"}));
}

TEST_P(EngineTest, ClosingTheDatabaseEndsItsRecordsets) {
  Machine machine(
      MakeDatabase(GetParam(), CsvTables{{"msysver", kVersionCsv}}));
  Database db = machine.Open();
  Recordset rs = db.OpenRecordset("msysver");
  db.Close();
  db.Close();  // closing twice is harmless
  EXPECT_EQ(FailureOf([&] { rs.Field("ver"); }, nullptr), kObjectClosed);
  EXPECT_EQ(FailureOf([&] { db.OpenRecordset("msysver"); }, nullptr),
            kObjectClosed);
  // The file is free again: another process may now replace it.
  EXPECT_EQ(machine.platform.files().DeleteFile(kDbPath), 0u);
}

TEST_P(EngineTest, FirstRecordCostsAFewPagesWhateverTheFileSize) {
  const size_t page = GetParam() == 3 ? 2048 : 4096;
  uint64_t read[2] = {0, 0};
  for (uint32_t filler : {0u, 4u}) {
    WriterOptions options;
    options.version = GetParam();
    options.filler_mb = filler;
    Machine machine(WriteJetDatabaseToString(
        options, testing::ParseTables({{"orders", "n:long\n1\n2\n"},
                                       {"msysver", kVersionCsv}})));
    Database db = machine.Open();
    Recordset rs = db.OpenRecordset("msysver", kOpenTable);
    EXPECT_EQ(rs.Field("ver").text(), "2.5b");
    rs.Field("ver_date");
    db.Close();
    read[filler ? 1 : 0] = machine.platform.bytes_read;
    EXPECT_EQ(db.bytes_read(), machine.platform.bytes_read);
  }
  // Header, catalog definition, its map, its rows, the table's definition
  // and its first data page: the same pages with or without the filler.
  EXPECT_LE(read[0], 6 * page);
  EXPECT_EQ(read[0], read[1]);
}

// Data pages of the catalog (owner page 2) in a file of `page` bytes pages.
size_t CatalogPages(const std::string& file, size_t page) {
  size_t count = 0;
  for (size_t at = page; at + page <= file.size(); at += page) {
    if (file[at] == kPageData &&
        file.compare(at + 4, 4, "\x02\0\0\0", 4) == 0) {
      ++count;
    }
  }
  return count;
}

TEST_P(EngineTest, FirstRecordBehindHundredsOfEntriesCostsTheirPagesOnly) {
  // The version table's entry comes after 400 other objects' entries, some
  // of them moved to later catalog pages: the reader reads the catalog's
  // pages up to that entry, each once, and nothing of the objects' long
  // values.
  const size_t page = GetParam() == 3 ? 2048 : 4096;
  for (bool moved : {false, true}) {
    WriterOptions options;
    options.version = GetParam();
    options.catalog_entries = 400;
    options.moved_catalog_rows = moved;
    const std::string file = WriteJetDatabaseToString(
        options, testing::ParseTables({{"msysver", kVersionCsv}}));
    Machine machine(file);
    Database db = machine.Open();
    EXPECT_EQ(db.OpenRecordset("msysver").Field("ver").text(), "2.5b");
    const size_t catalog = CatalogPages(file, page);
    EXPECT_GT(catalog, 8u);
    // Header, catalog definition, the page of usage maps, the catalog's
    // pages, the table's definition, the page of usage maps again (the walk
    // has pushed it out of the cache) and the table's data page.
    EXPECT_LE(machine.platform.bytes_read, (catalog + 6) * page) << moved;
  }
}

TEST(EngineOpenTest, EachWayOfFailingToOpenHasItsNumber) {
  const std::string database =
      MakeDatabase(4, CsvTables{{"msysver", kVersionCsv}});
  struct Case {
    const char* what;
    std::function<void(FakePlatform&)> arrange;
    const char* path;
    long number;
  } cases[] = {
      {"missing file", nullptr, "C:\\data\\other.mde", kFileNotFound},
      {"missing folder", nullptr, "C:\\nowhere\\zelmora.mde", kInvalidPath},
      {"held exclusively",
       [](FakePlatform& p) { p.FindFile(kDbPath)->held_exclusively = true; },
       kDbPath, kFileInUse},
      {"a folder", nullptr, "C:\\data", kCannotOpen},
      {"access denied",
       [](FakePlatform& p) {
         p.fault = [](FakeOperation op, const std::string& path) {
           return op == FakeOperation::kOpen && path == kDbPath ? 5u : 0u;
         };
       },
       kDbPath, kCannotOpen},
      {"invalid name",
       [](FakePlatform& p) {
         p.fault = [](FakeOperation op, const std::string& path) {
           return op == FakeOperation::kOpen && path == kDbPath ? 123u : 0u;
         };
       },
       kDbPath, kInvalidPath},
      {"not a database",
       [](FakePlatform& p) { p.PutFile(kDbPath, "just some text"); }, kDbPath,
       kBadFormat},
  };
  for (const Case& c : cases) {
    Machine machine(database);
    if (c.arrange) c.arrange(machine.platform);
    std::string description;
    EXPECT_EQ(
        FailureOf(
            [&] { machine.engine.DefaultWorkspace().OpenDatabase(c.path); },
            &description),
        c.number)
        << c.what;
    EXPECT_FALSE(description.empty());
    ExpectNoSecret(description);
  }
}

TEST(EngineOpenTest, ReadOnlyFilesOpenForReading) {
  Machine machine(MakeDatabase(3, CsvTables{{"msysver", kVersionCsv}}));
  machine.platform.PutFile(kDbPath, machine.platform.FileBytes(kDbPath),
                           kAttrReadOnly);
  Database db = machine.Open();
  EXPECT_TRUE(db.read_only());
  EXPECT_EQ(db.OpenRecordset("msysver").Field("ver").text(), "2.5b");
}

// The engine only reads: a file that another process copies while keeping
// writers out, or writes while letting others in, still opens; only a
// holder that shares nothing keeps it out.
TEST(EngineOpenTest, OpensForReadingBesideOtherReadersAndWriters) {
  Machine machine(MakeDatabase(3, CsvTables{{"msysver", kVersionCsv}}));
  FakePlatform::FileData* file = machine.platform.FindFile(kDbPath);
  for (bool* flag : {&file->held_denying_writers, &file->held_for_writing}) {
    *flag = true;
    EXPECT_EQ(machine.Open().OpenRecordset("msysver").Field("ver").text(),
              "2.5b");
    *flag = false;
  }
  file->held_exclusively = true;
  EXPECT_EQ(FailureOf([&] { machine.Open(); }, nullptr), kFileInUse);
}

TEST(EngineOpenTest, WorkgroupFileIsNeededUntilAFirstOpenSucceeds) {
  Machine machine(MakeDatabase(4, CsvTables{{"msysver", kVersionCsv}}));
  machine.platform.FindFile(kWorkgroup)->held_exclusively = true;
  std::string description;
  EXPECT_EQ(FailureOf([&] { machine.Open(); }, &description),
            kWorkgroupUnavailable);
  ExpectNoSecret(description);
  machine.platform.FindFile(kWorkgroup)->held_exclusively = false;
  ASSERT_EQ(machine.platform.files().DeleteFile(kWorkgroup), 0u);
  EXPECT_EQ(FailureOf([&] { machine.Open(); }, &description),
            kWorkgroupUnavailable);
  machine.platform.PutFile(kWorkgroup, "workgroup");
  Database db = machine.Open();
  // Started once, the engine no longer looks at the workgroup file.
  machine.platform.files().DeleteFile(kWorkgroup);
  EXPECT_EQ(machine.Open().OpenRecordset("msysver").Field("ver").text(),
            "2.5b");
}

TEST(EngineOpenTest, SecretsStayOutOfDescriptionsEvenInPaths) {
  Machine machine(MakeDatabase(4, CsvTables{{"msysver", kVersionCsv}}));
  machine.platform.AddDirectory("C:\\operator7");
  for (const std::string& path :
       {std::string("C:\\operator7\\zelmora.mde"), std::string(kWorkgroup),
        std::string("C:\\data\\pa55word.mde")}) {
    std::string description;
    const long number = FailureOf(
        [&] {
          Database db = machine.engine.DefaultWorkspace().OpenDatabase(path);
          db.OpenRecordset("msysver");
        },
        &description);
    EXPECT_NE(number, 0) << path;
    ExpectNoSecret(description);
  }
  std::string description;
  FailureOf([&] { machine.Open().OpenRecordset("operator7"); }, &description);
  ExpectNoSecret(description);
}

// A Jet 3 file whose header declares code page `code_page` (the header's
// masked region is unmasked, changed and masked again).
std::string DeclaringCodePage(std::string file, uint16_t code_page) {
  const JetFormat format = JetFormat::Jet3();
  uint8_t* header = reinterpret_cast<uint8_t*>(&file[0]);
  Rc4(kHeaderMaskKey, sizeof kHeaderMaskKey, header + format.header_mask_offset,
      format.header_mask_size);
  Put16(header + kHeaderCodePageOffset, code_page);
  Rc4(kHeaderMaskKey, sizeof kHeaderMaskKey, header + format.header_mask_offset,
      format.header_mask_size);
  return file;
}

TEST(EngineOpenTest, Jet3TextInTheCodePageTheHeaderDeclares) {
  struct Case {
    uint16_t code_page;
    const char* text;
  } cases[] = {
      {1252, "aäa café €"},       {1251, "Привет, мир"},    {1253, "Καλημέρα"},
      {1250, "Łódź, Brno, Győr"}, {1254, "İstanbul ğüşöç"}, {1255, "שלום"},
      {1257, "Rīga, Kaunas ąčę"}, {1258, "Đơn giá ₫"},      {874, "สวัสดี"},
      {1256, "سلام عليكم"},
  };
  for (const Case& c : cases) {
    WriterOptions options;
    options.version = 3;
    options.code_page = c.code_page;
    Machine machine(WriteJetDatabaseToString(
        options, testing::ParseTables(
                     {{"msysver", std::string("ver:text,note:memo\n\"") +
                                      c.text + "\",\"" + c.text + "\"\n"}})));
    Recordset rs = machine.Open().OpenRecordset("msysver");
    EXPECT_EQ(rs.Field("ver").text(), c.text) << c.code_page;
    EXPECT_EQ(rs.Field("note").text(), c.text) << c.code_page;
  }
}

// A machine whose system knows code page 932 only by this stand-in
// conversion (ASCII as it is, other bytes in hexadecimal), to see that the
// engine hands such text to the system.
struct SystemWith932 : FakePlatform {
  bool FromCodePage(uint32_t code_page, const std::string& bytes,
                    std::string* text) override {
    if (code_page != 932) return false;
    text->clear();
    for (unsigned char c : bytes) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "<%02x>", c);
      *text += c < 0x80 ? std::string(1, static_cast<char>(c)) : hex;
    }
    return true;
  }
};

TEST(EngineOpenTest, Jet3CodePagesTheEngineHasNoTableOf) {
  const std::string arabic = MakeDatabase(
      3, CsvTables{{"msysver", "ver:text\n\"v\xd8\xb3\"\n"}});  // "vس"
  // Known to the system: its conversion, for names and values alike.
  {
    SystemWith932 system;
    system.AddDirectory(testing::kFolder);
    system.PutFile(kDbPath, DeclaringCodePage(arabic, 932));
    DbEngine engine(system);
    Database db = engine.DefaultWorkspace().OpenDatabase(kDbPath);
    EXPECT_EQ(db.OpenRecordset("msysver").Field("ver").text(), "v<d3>");
  }
  // Known to nobody: code page 1256, as before.
  for (uint16_t code_page : {0, 932, 65000}) {
    Machine machine(DeclaringCodePage(arabic, code_page));
    EXPECT_EQ(machine.Open().OpenRecordset("msysver").Field("ver").text(), "vس")
        << code_page;
  }
}

TEST(EngineOpenTest, Jet3ArabicTextInCodePage1256) {
  Machine machine(
      MakeDatabase(3, CsvTables{{"msysver",
                                 "ver:text,ver_date:datetime,note:memo\n"
                                 "\"2.5ب\",2024-01-31,\"نسخة تجريبية\"\n"}}));
  // The text is stored as code page 1256 bytes, one per letter.
  const std::string bytes = machine.platform.FileBytes(kDbPath);
  EXPECT_NE(bytes.find("\xe4\xd3\xce\xc9"), std::string::npos);
  Database db = machine.Open();
  Recordset rs = db.OpenRecordset("msysver");
  EXPECT_EQ(rs.Field("ver").text(), "2.5ب");
  EXPECT_EQ(rs.Field("note").text(), "نسخة تجريبية");
}

}  // namespace
}  // namespace zelmora::engine
