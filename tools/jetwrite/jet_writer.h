// Writes Jet 3 and Jet 4 databases for tests, benchmarks and the demo, laid
// out the way Access lays them out: a catalog (optionally of hundreds of
// entries over many pages, with the properties and code of forms, reports
// and modules on long-value pages between them), one table per input with
// its rows, rows moved to other pages, long values on their own pages, and
// optionally a large filler table. The output depends only on the input,
// byte for byte.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace zelmora::engine {

struct WriterColumn {
  std::string name;
  uint8_t type = 0;        // a ColumnType
  uint8_t precision = 18;  // scaled decimals
  uint8_t scale = 0;
};

// A cell as text: numbers in decimal ("." as point), dates as "YYYY-MM-DD"
// or "YYYY-MM-DD HH:MM:SS", Booleans as 1/0/true/false, binary and OLE as
// hexadecimal, GUIDs as {8-4-4-4-12}. No value is null.
using WriterCell = std::optional<std::string>;

struct WriterTable {
  std::string name;
  std::vector<WriterColumn> columns;
  std::vector<std::vector<WriterCell>> rows;
  // Shapes the file takes after edits, as Access leaves them: every other
  // row (the first, the third, ...) moved to another page of the table, its
  // slot keeping a pointer to it; and a deleted row before every row.
  bool moved_rows = false;
  bool deleted_rows = false;
};

struct WriterOptions {
  int version = 4;         // 3 or 4
  uint32_t page_key = 0;   // non-zero masks every page but the header
  uint32_t filler_mb = 0;  // megabytes of a table named "filler"
  // Jet 3 text is stored in this Windows code page, which the header
  // declares.
  uint16_t code_page = 1256;
  // Catalog entries of other kinds (forms, reports, macros, modules and
  // queries) ahead of the tables' entries, as an application has them.
  uint32_t catalog_entries = 0;
  // Every other catalog entry moved to another catalog page.
  bool moved_catalog_rows = false;
};

// The catalog's name, for `moved_catalog_rows` on the command line.
constexpr char kCatalogName[] = "MSysObjects";

class WriterError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Receives the file's bytes in order.
using ByteSink = std::function<void(const uint8_t* data, size_t size)>;

// Throws WriterError when a table or value cannot be written.
void WriteJetDatabase(const WriterOptions& options,
                      const std::vector<WriterTable>& tables,
                      const ByteSink& sink);

// Convenience for tests: the whole file in memory (no filler).
std::string WriteJetDatabaseToString(const WriterOptions& options,
                                     const std::vector<WriterTable>& tables);

}  // namespace zelmora::engine
