#include "tools/jetwrite/csv_table.h"

#include <gtest/gtest.h>

#include "engine/format.h"

namespace zelmora::engine {
namespace {

TEST(CsvTableTest, CellsNullsAndQuoting) {
  const WriterTable table =
      ParseCsvTable("t",
                    "\xef\xbb\xbfname:text,note:memo,\"amount:numeric(10,2)\","
                    "n:numeric(5;1)\r\n"
                    "plain,\"a, \"\"quoted\"\"\nline\",1.25,2\r\n"
                    ",\"\",,\n"
                    "\n");
  ASSERT_EQ(table.columns.size(), 4u);
  EXPECT_EQ(table.columns[0].name, "name");
  EXPECT_EQ(table.columns[0].type, kTypeText);
  EXPECT_EQ(table.columns[1].type, kTypeMemo);
  EXPECT_EQ(table.columns[2].type, kTypeNumeric);
  EXPECT_EQ(table.columns[2].precision, 10);
  EXPECT_EQ(table.columns[2].scale, 2);
  EXPECT_EQ(table.columns[3].precision, 5);
  EXPECT_EQ(table.columns[3].scale, 1);
  ASSERT_EQ(table.rows.size(), 2u);
  EXPECT_EQ(table.rows[0][1], WriterCell("a, \"quoted\"\nline"));
  EXPECT_EQ(table.rows[1][0], std::nullopt);    // empty: null
  EXPECT_EQ(table.rows[1][1], WriterCell(""));  // quoted empty: empty text
}

TEST(CsvTableTest, MistakesNameTheirLine) {
  struct Case {
    const char* csv;
    const char* message_part;
  } cases[] = {
      {"", "no header"},
      {"name\nx\n", "name:type"},
      {"name:string\nx\n", "unknown type 'string'"},
      {"a:long,b:long\n1,2\n3\n", "line 3: 1 cells for 2 columns"},
      {"a:text\n\"open\n", "unterminated"},
      {"a:numeric(40;2)\n1\n", "unknown type"},
  };
  for (const Case& c : cases) {
    try {
      ParseCsvTable("t", c.csv);
      ADD_FAILURE() << c.csv;
    } catch (const WriterError& error) {
      EXPECT_NE(std::string(error.what()).find(c.message_part),
                std::string::npos)
          << error.what();
    }
  }
}

TEST(JetWriterTest, ValuesItCannotStoreAreRefusedWithTheirRow) {
  struct Case {
    int version;
    const char* csv;
    const char* message_part;
  } cases[] = {
      {4, "b:byte\n1\n256\n", "t row 2: '256' is not a whole number"},
      {4, "i:integer\n40000\n", "from -32768 to 32767"},
      {4, "c:currency\n922337203685477.5808\n", "out of range for currency"},
      {4, "d:datetime\n2023-02-29\n", "is not a date"},
      {4, "n:numeric(4;2)\n123.45\n", "more digits than precision 4"},
      {4, "g:guid\n{123}\n", "is not a GUID"},
      {4, "b:binary\nabc\n", "is not hexadecimal"},
      {4,
       "t:text\n\""
       "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"
       "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"
       "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"
       "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"
       "\"\n",
       "needs a memo column"},
      {3, "t:text\n\"\xe4\xb8\xad\"\n",  // U+4E2D
       "outside code page 1256"},
  };
  for (const Case& c : cases) {
    WriterOptions options;
    options.version = c.version;
    try {
      WriteJetDatabaseToString(options, {ParseCsvTable("t", c.csv)});
      ADD_FAILURE() << c.csv;
    } catch (const WriterError& error) {
      EXPECT_NE(std::string(error.what()).find(c.message_part),
                std::string::npos)
          << error.what();
    }
  }
}

TEST(JetWriterTest, SameInputSameBytesAndWholePages) {
  WriterOptions options;
  options.version = 3;
  options.page_key = 0x1234;
  const std::vector<WriterTable> tables = {ParseCsvTable(
      "msysver", "ver:text,ver_date:datetime\n2.5b,2024-01-31\n")};
  const std::string first = WriteJetDatabaseToString(options, tables);
  EXPECT_EQ(first, WriteJetDatabaseToString(options, tables));
  EXPECT_EQ(first.size() % 2048, 0u);
  options.version = 4;
  EXPECT_EQ(WriteJetDatabaseToString(options, tables).size() % 4096, 0u);
}

}  // namespace
}  // namespace zelmora::engine
