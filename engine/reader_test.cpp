// Round trips through the writer and the reader, for both file versions and
// with and without page masking, plus files a hostile hand has touched.
#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "engine/bytes.h"
#include "engine/format.h"
#include "engine/test_support.h"

namespace zelmora::engine {
namespace {

using testing::CsvTables;
using testing::kAllTypesCsv;
using testing::kAllTypesRows;
using testing::Machine;
using testing::MakeDatabase;
using testing::Records;
using Rows = std::vector<std::vector<std::string>>;

// (file version, page key)
class ReaderTest : public ::testing::TestWithParam<std::tuple<int, uint32_t>> {
 protected:
  int version() const { return std::get<0>(GetParam()); }
  std::string Make(const CsvTables& tables) const {
    return MakeDatabase(version(), tables, std::get<1>(GetParam()));
  }
  std::string Make(const std::vector<WriterTable>& tables) const {
    WriterOptions options;
    options.version = version();
    options.page_key = std::get<1>(GetParam());
    return WriteJetDatabaseToString(options, tables);
  }
};

INSTANTIATE_TEST_SUITE_P(Versions, ReaderTest,
                         ::testing::Values(std::make_tuple(3, 0u),
                                           std::make_tuple(4, 0u),
                                           std::make_tuple(3, 0x5ee0c0deu),
                                           std::make_tuple(4, 0x5ee0c0deu)));

TEST_P(ReaderTest, EveryColumnTypeRoundTrips) {
  Machine machine(Make(CsvTables{{"all", kAllTypesCsv}}));
  Database db = machine.Open();
  EXPECT_EQ(db.jet_version(), version());
  EXPECT_EQ(Records(db, "all"), kAllTypesRows);
}

TEST_P(ReaderTest, LongValuesInlineOnOnePageAndChained) {
  // Sizes either side of the inline limit, of one long-value page, and of
  // Jet 4's compression limit, up to values spanning dozens of pages.
  const size_t sizes[] = {1, 10, 32, 33, 500, 1020, 1030, 2100, 5000, 100000};
  std::ostringstream csv;
  csv << "k:long,m:memo,o:ole\n";
  Rows expected;
  for (size_t size : sizes) {
    const std::string text = testing::RepeatedText("ab س", size);
    std::string hex;
    std::string bytes_hex = "0x";
    for (size_t i = 0; i < size; ++i) {
      static const char kDigits[] = "0123456789abcdef";
      const unsigned char byte = static_cast<unsigned char>(i * 7 + size);
      hex += kDigits[byte >> 4];
      hex += kDigits[byte & 15];
    }
    csv << size << ",\"" << text << "\"," << hex << "\n";
    expected.push_back({std::to_string(size), text, bytes_hex + hex});
  }
  Machine machine(Make(CsvTables{{"long", csv.str()}}));
  Database db = machine.Open();
  const Rows rows = Records(db, "long");
  ASSERT_EQ(rows.size(), expected.size());
  for (size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i], expected[i]) << "size " << sizes[i];
  }
}

TEST_P(ReaderTest, RowsAcrossOffsetBoundaries) {
  // Jet 3 addresses a row's variable data with one-byte offsets and a jump
  // table; these lengths put column starts and the data's end on every
  // side of the 256-byte boundaries, including a row whose jump table has
  // a placeholder entry.
  const size_t lengths[] = {0, 1, 100, 200, 250, 253, 254, 255};
  std::ostringstream csv;
  csv << "a:text,b:text,c:text,n:long\n";
  Rows expected;
  int n = 0;
  for (size_t a : lengths) {
    for (size_t b : lengths) {
      for (size_t c : lengths) {
        const std::string ta(a, 'a'), tb(b, 'b'), tc(c, 'c');
        csv << '"' << ta << "\",\"" << tb << "\",\"" << tc << "\"," << ++n
            << "\n";
        expected.push_back({ta, tb, tc, std::to_string(n)});
      }
    }
  }
  Machine machine(Make(CsvTables{{"wide_rows", csv.str()}}));
  Database db = machine.Open();
  EXPECT_EQ(Records(db, "wide_rows"), expected);
}

TEST_P(ReaderTest, DeletedRowsAreSkippedAndMovedRowsReadInTheirTurn) {
  // The writer moves the first, third and fifth rows as Access does: their
  // slots point to pages of the table that its usage map lists as well,
  // where the rows are flagged as moved there. Each row is read once, where
  // its slot stands.
  const char csv[] =
      "v:text,n:long\nfirst,1\nsecond,2\nthird,3\nfourth,4\nfifth,5\n";
  const Rows expected = {{"first", "1"},
                         {"second", "2"},
                         {"third", "3"},
                         {"fourth", "4"},
                         {"fifth", "5"}};
  for (const auto& [moved, deleted] :
       {std::make_pair(true, false), std::make_pair(false, true),
        std::make_pair(true, true)}) {
    std::vector<WriterTable> tables = testing::ParseTables({{"t", csv}});
    tables[0].moved_rows = moved;
    tables[0].deleted_rows = deleted;
    Machine machine(Make(tables));
    Database db = machine.Open();
    EXPECT_EQ(Records(db, "t"), expected) << moved << deleted;
  }
}

TEST_P(ReaderTest, CatalogOfHundredsOfEntriesWithMovedEntries) {
  // Forms, reports, macros, modules and queries ahead of the tables, their
  // long values between the catalog's pages, every other entry moved.
  std::vector<WriterTable> tables = testing::ParseTables(
      {{"orders", "n:long\n1\n2\n"},
       {"msysver", "ver:text,ver_date:datetime\n2.5b,2024-01-31\n"}});
  for (bool moved : {false, true}) {
    WriterOptions options;
    options.version = version();
    options.page_key = std::get<1>(GetParam());
    options.catalog_entries = 600;
    options.moved_catalog_rows = moved;
    Machine machine(WriteJetDatabaseToString(options, tables));
    Database db = machine.Open();
    EXPECT_EQ(db.TableNames(), (std::vector<std::string>{"orders", "msysver"}));
    EXPECT_EQ(Records(db, "msysver"), (Rows{{"2.5b", "2024-01-31 00:00:00"}}));
    EXPECT_EQ(Records(db, "orders"), (Rows{{"1"}, {"2"}}));
    // Queries stand beside the tables in the catalog but are no tables.
    EXPECT_THROW(db.OpenRecordset("qry0005"), Failure);
  }
}

TEST_P(ReaderTest, DefinitionsOverSeveralPagesAndTablesOverManyPages) {
  // 200 columns need more than one definition page in both versions.
  std::ostringstream wide_csv;
  std::vector<std::string> wide_row;
  for (int i = 0; i < 200; ++i) {
    wide_csv << (i ? "," : "") << "column_number_" << i << ":long";
    wide_row.push_back(std::to_string(i * 1000 - 7));
  }
  wide_csv << "\n";
  for (size_t i = 0; i < wide_row.size(); ++i) {
    wide_csv << (i ? "," : "") << wide_row[i];
  }
  wide_csv << "\n";
  std::ostringstream long_csv;
  long_csv << "n:long,t:text\n";
  Rows long_rows;
  for (int i = 0; i < 3000; ++i) {
    long_csv << i << ",row " << i << "\n";
    long_rows.push_back({std::to_string(i), "row " + std::to_string(i)});
  }
  Machine machine(
      Make(CsvTables{{"wide", wide_csv.str()}, {"tall", long_csv.str()}}));
  Database db = machine.Open();
  EXPECT_EQ(Records(db, "wide"), Rows{wide_row});
  EXPECT_EQ(Records(db, "tall"), long_rows);
  EXPECT_EQ(db.TableNames(), (std::vector<std::string>{"wide", "tall"}));
}

std::string SpreadTableCsv(int rows) {
  // Every row's memo takes two long-value pages, so the table's data pages
  // lie further apart than an inline usage map reaches.
  std::ostringstream csv;
  csv << "n:long,m:memo\n";
  for (int i = 0; i < rows; ++i) {
    csv << i << ",\"" << std::string(3000, static_cast<char>('a' + i % 26))
        << "\"\n";
  }
  return csv.str();
}

TEST_P(ReaderTest, TablesSpreadFurtherThanAnInlineMapReaches) {
  Machine machine(Make(CsvTables{{"spread", SpreadTableCsv(700)}}));
  Database db = machine.Open();
  Recordset rs = db.OpenRecordset("spread");
  int n = 0;
  for (; !rs.eof(); rs.MoveNext(), ++n) {
    ASSERT_EQ(rs.Field("n").number(), n);
    ASSERT_EQ(rs.Field("m").text(),
              std::string(3000, static_cast<char>('a' + n % 26)));
  }
  EXPECT_EQ(n, 700);
}

TEST_P(ReaderTest, FillerTableUsesPagedUsageMaps) {
  WriterOptions options;
  options.version = version();
  options.page_key = std::get<1>(GetParam());
  options.filler_mb = 3;  // more pages than one map page's stretch (Jet 3)
  Machine machine(WriteJetDatabaseToString(
      options, testing::ParseTables({{"msysver", "ver:text\n1\n"}})));
  Database db = machine.Open();
  Recordset rs = db.OpenRecordset("filler");
  double expected = 1;
  for (; !rs.eof(); rs.MoveNext()) {
    ASSERT_EQ(rs.Field("n").number(), expected);
    expected += 1;
  }
  const size_t page_size = version() == 3 ? 2048 : 4096;
  const double pages = 3.0 * (1 << 20) / page_size;
  EXPECT_GT(expected - 1, pages * 5);  // several rows on every page
}

// ---- Hostile files ----

class HostileTest : public ::testing::TestWithParam<int> {};
INSTANTIATE_TEST_SUITE_P(Versions, HostileTest, ::testing::Values(3, 4));

// Opens and reads everything; returns 0 on success or the failure's number.
long TryReadAll(const std::string& bytes) {
  Machine machine(bytes);
  try {
    Database db = machine.Open();
    testing::ReadEverything(db);
    Recordset rs = db.OpenRecordset("msysver");
    if (!rs.eof()) rs.Field("ver");
    return 0;
  } catch (const Failure& failure) {
    return failure.number();
  }
}

std::string SampleDatabase(int version) {
  return MakeDatabase(
      version,
      CsvTables{{"msysver", "ver:text,ver_date:datetime\n2.5b,2024-01-31\n"},
                {"all", kAllTypesCsv},
                {"memo", "m:memo\n\"" + std::string(5000, 'z') + "\"\n"}});
}

TEST_P(HostileTest, TruncatedFilesFailAsDamaged) {
  const std::string whole = SampleDatabase(GetParam());
  ASSERT_EQ(TryReadAll(whole), 0);
  const size_t page = GetParam() == 3 ? 2048 : 4096;
  for (size_t length :
       {size_t{0}, size_t{10}, size_t{100}, page - 1, page, 2 * page + 17,
        3 * page, whole.size() / 2, whole.size() - 1}) {
    EXPECT_EQ(TryReadAll(whole.substr(0, length)), kBadFormat) << length;
  }
}

TEST_P(HostileTest, RandomBytesFailAsDamaged) {
  std::mt19937 random(42);
  const std::string header = SampleDatabase(GetParam()).substr(0, 0x80);
  for (size_t size : {1, 100, 2048, 4096, 20000}) {
    std::string noise(size, '\0');
    for (char& c : noise) c = static_cast<char>(random());
    EXPECT_EQ(TryReadAll(noise), kBadFormat) << size;
    // The same behind a genuine header, so that the reader goes further.
    std::string behind = header + noise;
    EXPECT_EQ(TryReadAll(behind), kBadFormat) << size;
  }
}

TEST_P(HostileTest, ColumnsRetypedToAnyType) {
  // A definition that names the wrong type makes the reader take a column's
  // bytes for another type's: every column of every definition page (the
  // catalog's included) as every type.
  const std::string whole = SampleDatabase(GetParam());
  const JetFormat format =
      GetParam() == 3 ? JetFormat::Jet3() : JetFormat::Jet4();
  int definitions = 0;
  for (size_t page = 0; page < whole.size(); page += format.page_size) {
    if (whole[page] != kPageTableDef) continue;
    ++definitions;
    const Bytes def(reinterpret_cast<const uint8_t*>(whole.data()) + page,
                    format.page_size);
    const size_t columns = def.U16(format.tdef_num_cols_offset);
    for (size_t c = 0; c < columns; ++c) {
      const size_t at =
          page + format.tdef_columns_offset + c * format.column_size;
      for (uint8_t type = 0; type <= 0x12; ++type) {
        std::string bytes = whole;
        bytes[at] = static_cast<char>(type);
        const long number = TryReadAll(bytes);
        EXPECT_TRUE(number == 0 || number == kBadFormat ||
                    number == kTableNotFound)
            << "page " << page / format.page_size << " column " << c << " type "
            << int{type} << ": " << number;
      }
    }
  }
  EXPECT_EQ(definitions, 4);  // the catalog and three tables
}

// Slots of a data page: (offset-table entry position, entry).
std::vector<std::pair<size_t, uint16_t>> Slots(const std::string& file,
                                               const JetFormat& format,
                                               size_t page) {
  const Bytes bytes(reinterpret_cast<const uint8_t*>(file.data()) + page,
                    format.page_size);
  std::vector<std::pair<size_t, uint16_t>> slots;
  const size_t count = bytes.U16(format.row_count_offset);
  for (size_t i = 0; i < count; ++i) {
    const size_t at = format.row_table_offset + 2 * i;
    slots.emplace_back(page + at, bytes.U16(at));
  }
  return slots;
}

void Put32At(std::string& file, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i)
    file[at + i] = static_cast<char>(value >> (8 * i));
}

TEST_P(HostileTest, LongValueChainThatLoopsIsDamage) {
  std::string file = MakeDatabase(
      GetParam(),
      CsvTables{{"msysver", "ver:text\n1\n"},
                {"memo", "m:memo\n\"" + std::string(9000, 'z') + "\"\n"}});
  const JetFormat format =
      GetParam() == 3 ? JetFormat::Jet3() : JetFormat::Jet4();
  // The chain's pieces in the order they were written: last piece first.
  std::vector<std::pair<uint32_t, size_t>> pieces;  // pointer, row start
  for (size_t page = 0; page < file.size(); page += format.page_size) {
    if (file[page] != kPageData || file.compare(page + 4, 4, "LVAL") != 0)
      continue;
    const auto slots = Slots(file, format, page);
    for (size_t row = 0; row < slots.size(); ++row) {
      pieces.emplace_back(
          static_cast<uint32_t>(page / format.page_size << 8 | row),
          page + (slots[row].second & kRowOffsetMask));
    }
  }
  ASSERT_GE(pieces.size(), 3u);
  ASSERT_EQ(TryReadAll(file), 0);
  // The value's reference is the one place naming the first piece. The
  // last piece now leads back to the first, and the value claims to be
  // longer than the pieces hold.
  std::string reference_bytes(8, '\0');
  Put32At(reference_bytes, 0, GetParam() == 3 ? 9000 : 18000);  // its length
  Put32At(reference_bytes, 4, pieces.back().first);
  const size_t reference = file.find(reference_bytes);
  ASSERT_NE(reference, std::string::npos);
  Put32At(file, reference, 100000);
  Put32At(file, pieces.front().second, pieces.back().first);
  EXPECT_EQ(TryReadAll(file), kBadFormat);
}

TEST_P(HostileTest, MovedRowThatPointsAtItselfIsDamage) {
  std::vector<WriterTable> tables =
      testing::ParseTables({{"msysver", "ver:text\n2.5b\n"}});
  tables[0].moved_rows = true;
  WriterOptions options;
  options.version = GetParam();
  std::string file = WriteJetDatabaseToString(options, tables);
  ASSERT_EQ(TryReadAll(file), 0);
  const JetFormat format =
      GetParam() == 3 ? JetFormat::Jet3() : JetFormat::Jet4();
  int moved = 0;
  for (size_t page = 0; page < file.size(); page += format.page_size) {
    if (file[page] != kPageData) continue;
    const auto slots = Slots(file, format, page);
    for (size_t row = 0; row < slots.size(); ++row) {
      if ((slots[row].second & kRowFlags) != kRowMoved) continue;
      ++moved;
      Put32At(file, page + (slots[row].second & kRowOffsetMask),
              static_cast<uint32_t>(page / format.page_size << 8 | row));
    }
  }
  ASSERT_EQ(moved, 1);
  EXPECT_EQ(TryReadAll(file), kBadFormat);
}

TEST_P(HostileTest, CorruptedBytesNeverGoUnnoticed) {
  // Damage a valid file a byte or a few at a time: reading either succeeds
  // or fails with a number; sanitizers watch for anything worse.
  const std::string whole = SampleDatabase(GetParam());
  std::mt19937 random(7);
  int failures = 0;
  for (int round = 0; round < 2000; ++round) {
    std::string bytes = whole;
    const int changes = 1 + static_cast<int>(random() % 4);
    for (int i = 0; i < changes; ++i) {
      bytes[random() % bytes.size()] = static_cast<char>(random());
    }
    const long number = TryReadAll(bytes);
    if (number != 0) {
      ++failures;
      EXPECT_TRUE(number == kBadFormat || number == kTableNotFound ||
                  number == kItemNotFound)
          << number;
    }
  }
  EXPECT_GT(failures, 0);
}

}  // namespace
}  // namespace zelmora::engine
