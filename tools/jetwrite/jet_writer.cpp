/*
 * Builds a complete Jet 3 or Jet 4 database file in memory and streams it page by page to a
 * ByteSink. Writer plans each table's column layout and encodes rows into RowStreams that fill
 * pages of a shared Pages store. It writes each table's definition and usage map once that table's
 * data pages are known. Write lays out the fixed pages first (a header placeholder, the usage-map
 * page and the catalog definition), then user tables, then the catalog rows that name them, and
 * emits the masked header and every page last. An optional filler table is never stored: one
 * template page is built and copied, with fresh row numbers, for each filler page during output.
 */
#include "tools/jetwrite/jet_writer.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <memory>

#include "common/text.h"
#include "engine/bytes.h"
#include "engine/format.h"
#include "engine/jet_text.h"
#include "engine/rc4.h"
#include "engine/value.h"
#include "tools/jetwrite/writer_cells.h"
#include "tools/jetwrite/writer_pages.h"

namespace zelmora::engine {
namespace {

constexpr uint16_t kGeneralSortOrder = 0x409;
constexpr uint8_t kUserTable = 0x4e;
constexpr uint8_t kSystemTable = 0x53;
constexpr uint8_t kFlagFixed = 0x01;
constexpr uint8_t kFlagNullable = 0x02;
constexpr uint8_t kFlagCompressed = 0x01;  // Jet 4 text columns
// Long values up to this many stored bytes sit inside the row's reference; longer ones go to
// separate long-value rows.
constexpr size_t kInlineLongValueMax = 64;
constexpr size_t kMaxTextChars = 255;
constexpr size_t kMaxBinaryBytes = 255;
// Jet 4 memos longer than this many UTF-16 units are encoded without compression; shorter memos
// and all text may be compressed.
constexpr size_t kMemoCompressionLimit = 1024;
constexpr int32_t kDatabasesContainer = 0x0f000000;
constexpr int32_t kTablesContainer = 0x0f000001;
constexpr int32_t kRelationshipsContainer = 0x0f000002;
constexpr int16_t kContainerType = 3;
constexpr int16_t kTableType = 1;
// Set in a catalog row's Flags to mark a system object, as the catalog's own entry is.
constexpr uint32_t kSystemFlag = 0x80000000u;
// Access numbers the objects that are not tables upwards from this id.
constexpr uint32_t kFirstObjectId = 0x80000000u;
// The text cell of every filler row; it is identical for all of them, so only the row number
// changes from page to page.
constexpr char kFillerPad[] =
    "Filler rows stand for the bulk of a working database: orders, "
    "customers, invoices and their history, none of which a version check "
    "has any business reading. 0123456789 ABCDEFGHIJKLMNOPQRSTUVWXYZ abcdefg";

// Every failure leaves through WriterError, which AddTable catches to prefix the table name and
// row.
[[noreturn]] void Fail(const std::string& message) {
  throw WriterError(message);
}

// Text, memo, binary and OLE are variable-length; any other type counts as fixed, and EncodeRow
// rejects types it cannot write once a cell holds a value.
bool IsFixedType(uint8_t type) {
  switch (type) {
    case kTypeText:
    case kTypeMemo:
    case kTypeBinary:
    case kTypeOle:
      return false;
    default:
      return true;
  }
}

// UTF-8 text in Windows code page `code_page`, by the system's converter,
// which knows the code pages independently of the reader's tables.
std::string EncodeCodePage(const std::string& text, uint16_t code_page) {
  // iconv names Windows code pages as "CP" plus the number, so 1252 becomes "CP1252".
  const std::string name = "CP" + std::to_string(code_page);
  iconv_t converter = iconv_open(name.c_str(), "UTF-8");
  if (converter == reinterpret_cast<iconv_t>(-1)) {
    Fail("code page " + std::to_string(code_page) + " is not known here");
  }
  std::string out;
  char* in = const_cast<char*>(text.data());
  size_t in_left = text.size();
  bool exact = true;
  // iconv stops with E2BIG whenever the 512-byte buffer fills, which is not an error: the buffer
  // is drained into `out` and the loop goes on. Any other failure, such as a character the code
  // page lacks, ends the loop with exact false.
  while (in_left > 0 && exact) {
    char buffer[512];
    char* at = buffer;
    size_t room = sizeof buffer;
    const size_t result = iconv(converter, &in, &in_left, &at, &room);
    out.append(buffer, static_cast<size_t>(at - buffer));
    exact = result != static_cast<size_t>(-1) || errno == E2BIG;
  }
  // Closed before Fail, so a failed conversion does not leak the converter.
  iconv_close(converter);
  if (!exact) {
    Fail("'" + text + "' has characters outside code page " +
         std::to_string(code_page));
  }
  return out;
}

// ---- Tables ----

struct Layout {
  // The caller's column as given; type, name, precision and scale are read from here.
  WriterColumn column;
  // Position in the table, which also indexes the row's cells and its null-mask bit.
  uint16_t number = 0;
  // Order among variable columns only, indexing EncodeRow's offset list; stays 0 for fixed
  // columns.
  uint16_t var_index = 0;
  // Byte offset within the fixed area that follows the row's column count.
  uint16_t fixed_offset = 0;
  // Length declared in the definition: the fixed size (1 for booleans), 255 for binary, 255 or 510
  // for text, 0 for memo and OLE.
  uint16_t length = 0;
  bool fixed = false;
};

// The row layout of one table, computed once by Plan and shared by EncodeRow and TableDefinition.
struct TablePlan {
  std::vector<Layout> columns;
  // Total bytes of fixed data in each row.
  size_t fixed_size = 0;
  uint16_t var_count = 0;
};

// Holds every page of one database while it is built; pages_ and map_rows_ only grow, and nothing
// here clears them between builds.
class Writer {
 public:
  // Any version but 3 selects the Jet 4 format first and is then rejected. pages_ must be
  // constructed before map_rows_, which the member order below guarantees.
  Writer(const WriterOptions& options)
      : options_(options),
        format_(options.version == 3 ? JetFormat::Jet3() : JetFormat::Jet4()),
        pages_(format_),
        map_rows_(pages_, kNoOwner) {
    if (options.version != 3 && options.version != 4) {
      Fail("the format must be 3 or 4");
    }
  }

  void Write(const std::vector<WriterTable>& tables, const ByteSink& sink);

 private:
  // Owner tag for rows, such as usage maps, that belong to no table.
  static constexpr uint8_t kNoOwner[4] = {0, 0, 0, 0};
  // Owner tag for every long-value row, whichever table it serves.
  static constexpr uint8_t kLongValueOwner[4] = {'L', 'V', 'A', 'L'};

  TablePlan Plan(const std::vector<WriterColumn>& columns) const;
  std::string EncodeText(const std::string& text, bool memo) const;
  Buffer EncodeRow(const TablePlan& plan, const std::vector<WriterCell>& cells,
                   RowStream& long_values);
  Buffer LongValueReference(const std::string& stored, RowStream& long_values);
  Buffer TableDefinition(const TablePlan& plan, uint32_t rows,
                         uint32_t used_map, uint32_t free_map,
                         bool system) const;
  uint32_t DefinitionPages(const Buffer& definition) const;
  void PlaceDefinition(const Buffer& definition, uint32_t first_page);
  uint32_t UsageMapRow(const std::vector<uint32_t>& used);
  uint32_t ListedUsageMapRow(const std::vector<uint32_t>& used);
  uint32_t PagedUsageMapRow(uint32_t count, uint32_t* first);
  uint32_t AddTable(const WriterTable& table);
  Buffer Header() const;
  void Emit(uint32_t number, Buffer page, const ByteSink& sink) const;

  // Held by reference, so the options must outlive the Writer; WriteJetDatabase keeps them alive
  // for the whole build.
  const WriterOptions& options_;
  JetFormat format_;
  Pages pages_;
  // Usage-map rows of all tables, started on page 1 by Write.
  RowStream map_rows_;
  // Pointer of the all-zero usage-map row that every table uses as its free-space map.
  uint32_t empty_map_ = 0;
};

// Out-of-class definitions give the static arrays storage, which pre-C++17 code needs once they
// are taken by address.
constexpr uint8_t Writer::kNoOwner[4];
constexpr uint8_t Writer::kLongValueOwner[4];

TablePlan Writer::Plan(const std::vector<WriterColumn>& columns) const {
  // Column numbers and Jet 3's one-byte column count in each row cap a table at 255 columns.
  if (columns.empty() || columns.size() > 255) {
    Fail("a table needs 1 to 255 columns");
  }
  TablePlan plan;
  uint16_t number = 0;
  for (const WriterColumn& column : columns) {
    Layout layout;
    layout.column = column;
    layout.number = number++;
    layout.fixed = IsFixedType(column.type);
    if (layout.fixed) {
      // Fixed columns are packed in column order, so for a Long, a Text and a Double the Double
      // starts right after the Long's bytes, while the Text becomes variable column 0.
      layout.fixed_offset = static_cast<uint16_t>(plan.fixed_size);
      layout.length = static_cast<uint16_t>(
          column.type == kTypeBoolean ? 1 : FixedColumnSize(column.type));
      plan.fixed_size += FixedColumnSize(column.type);
    } else {
      layout.var_index = plan.var_count++;
      const bool text = column.type == kTypeText;
      // Jet 4 stores text as two-byte units, so 255 characters need 510 bytes.
      layout.length = column.type == kTypeBinary ? kMaxBinaryBytes
                      : text
                          ? (format_.jet4 ? 2 * kMaxTextChars : kMaxTextChars)
                          : 0;
    }
    plan.columns.push_back(layout);
  }
  return plan;
}

std::string Writer::EncodeText(const std::string& text, bool memo) const {
  if (format_.jet4) {
    // Text cells may always be compressed; memos only up to kMemoCompressionLimit UTF-16 units.
    const bool compress =
        !memo || Utf8ToUtf16(text).size() <= kMemoCompressionLimit;
    return EncodeUcs2Text(text, compress);
  }
  // Jet 3 stores text in the file's code page.
  return EncodeCodePage(text, options_.code_page);
}

// Builds the 12-byte reference that a memo or OLE cell stores in its row: the length in the first
// bytes, the kind in byte 3 and, for stored rows, a row pointer at offset 4.
Buffer Writer::LongValueReference(const std::string& stored,
                                  RowStream& long_values) {
  const size_t length = stored.size();
  if (length > 0x3fffffff) Fail("a long value is too long");
  Buffer reference(12, 0);
  Put32(reference.data(), static_cast<uint32_t>(length));
  // Up to 64 bytes the value follows the reference itself, so a 40-byte value makes a 52-byte
  // cell.
  if (length <= kInlineLongValueMax) {
    reference[3] = kLongValueInline;
    reference.insert(reference.end(), stored.begin(), stored.end());
    return reference;
  }
  // A value that fits one row becomes a single long-value row, whose pointer goes at offset 4.
  const size_t room = pages_.RowRoom();
  if (length <= room) {
    reference[3] = kLongValueSingle;
    Put32(reference.data() + 4,
          long_values.Add(Buffer(stored.begin(), stored.end())));
    return reference;
  }
  // A chain of pieces, each naming the next; written last piece first so
  // that every piece knows where its successor went.
  const size_t piece = room - 4;
  std::vector<size_t> starts;
  for (size_t at = 0; at < length; at += piece) starts.push_back(at);
  uint32_t next = 0;
  for (size_t i = starts.size(); i-- > 0;) {
    Buffer row(4, 0);
    Put32(row.data(), next);
    const size_t take = std::min(piece, length - starts[i]);
    row.insert(row.end(), stored.begin() + static_cast<long>(starts[i]),
               stored.begin() + static_cast<long>(starts[i] + take));
    next = long_values.Add(row);
  }
  Put32(reference.data() + 4, next);
  return reference;
}

// The row is the column count, the fixed data and the variable data, then, when there are variable
// columns, the offset table and its count, and last the null mask with one bit per column number.
Buffer Writer::EncodeRow(const TablePlan& plan,
                         const std::vector<WriterCell>& cells,
                         RowStream& long_values) {
  const bool jet4 = format_.jet4;
  const size_t count = plan.columns.size();
  const size_t head = jet4 ? 2 : 1;
  Buffer row(head + plan.fixed_size, 0);
  if (jet4) {
    Put16(row.data(), static_cast<uint32_t>(count));
  } else {
    row[0] = static_cast<uint8_t>(count);
  }
  // Bit n%8 of byte n/8 stands for column n; 17 columns need 3 mask bytes.
  Buffer mask((count + 7) / 8, 0);
  std::vector<size_t> var_offsets(plan.var_count + 1u, 0);

  for (const Layout& layout : plan.columns) {
    const WriterCell& cell = cells[layout.number];
    const uint8_t type = layout.column.type;
    // This pass handles fixed columns only; a missing cell leaves zeros in its bytes and its mask
    // bit clear.
    if (!layout.fixed) continue;
    bool present = cell.has_value();
    uint8_t* at = row.data() + head + layout.fixed_offset;
    if (type == kTypeBoolean) {
      // Booleans store nothing in the fixed area: the mask bit is the value, so false and missing
      // both leave it clear.
      present = cell && cells::ParseBoolean(*cell);
    } else if (cell) {
      const std::string& text = *cell;
      switch (type) {
        case kTypeByte:
          at[0] = static_cast<uint8_t>(cells::ParseInteger(text, 0, 255));
          break;
        case kTypeInteger:
          Put16(at, static_cast<uint32_t>(
                        cells::ParseInteger(text, -32768, 32767)));
          break;
        case kTypeLong:
          Put32(at, static_cast<uint32_t>(
                        cells::ParseInteger(text, INT32_MIN, INT32_MAX)));
          break;
        case kTypeCurrency:
          cells::PutCurrency(text, at);
          break;
        case kTypeSingle: {
          // Single and Double values are copied in the machine's byte order.
          const float value = static_cast<float>(cells::ParseReal(text));
          std::memcpy(at, &value, 4);
          break;
        }
        case kTypeDouble:
        case kTypeDateTime: {
          // Dates are parsed to a double and stored like Doubles.
          const double value = type == kTypeDouble ? cells::ParseReal(text)
                                                   : cells::ParseDate(text);
          std::memcpy(at, &value, 8);
          break;
        }
        case kTypeGuid:
          cells::PutGuid(text, at);
          break;
        case kTypeNumeric:
          cells::PutNumeric(text, layout.column.precision, layout.column.scale,
                            at);
          break;
        default:
          Fail("unsupported column type");
      }
    }
    if (present) mask[layout.number / 8] |= 1u << (layout.number % 8);
  }
  for (const Layout& layout : plan.columns) {
    if (layout.fixed) continue;
    // The start is recorded even for a null cell, so a null variable column has zero length: its
    // start equals the next column's start.
    var_offsets[layout.var_index] = row.size();
    const WriterCell& cell = cells[layout.number];
    if (!cell) continue;
    mask[layout.number / 8] |= 1u << (layout.number % 8);
    std::string stored;
    switch (layout.column.type) {
      case kTypeText:
        // The limit counts UTF-16 units of the input, matching the 510 bytes Plan declares for Jet
        // 4 text.
        if (Utf8ToUtf16(*cell).size() > kMaxTextChars) {
          Fail("a text of more than 255 characters needs a memo column");
        }
        stored = EncodeText(*cell, false);
        break;
      case kTypeBinary:
        stored = cells::ParseHex(*cell);
        if (stored.size() > kMaxBinaryBytes)
          Fail("binary values hold 255 bytes");
        break;
      case kTypeMemo:
      case kTypeOle: {
        // Memo text and OLE hex both end up as a long-value reference in the row, with the data
        // placed as LongValueReference decides.
        const std::string data = layout.column.type == kTypeMemo
                                     ? EncodeText(*cell, true)
                                     : cells::ParseHex(*cell);
        const Buffer reference = LongValueReference(data, long_values);
        stored.assign(reference.begin(), reference.end());
        break;
      }
      default:
        Fail("unsupported column type");
    }
    row.insert(row.end(), stored.begin(), stored.end());
  }
  // Without variable columns there is no offset table or count; the mask follows the fixed data
  // directly.
  if (plan.var_count == 0) {
    row.insert(row.end(), mask.begin(), mask.end());
    return row;
  }
  const size_t end_of_data = row.size();
  // The extra slot holds the end of the variable data, so each column's length is the next offset
  // minus its own.
  var_offsets[plan.var_count] = end_of_data;

  if (jet4) {
    // Offsets from the last (the end of the data) down to the first, then
    // their count, then the null mask.
    for (size_t i = plan.var_count + 1u; i-- > 0;) {
      const size_t at = row.size();
      row.resize(at + 2);
      Put16(row.data() + at, static_cast<uint32_t>(var_offsets[i]));
    }
    const size_t at = row.size();
    row.resize(at + 2);
    Put16(row.data() + at, plan.var_count);
  } else {
    // One-byte offsets; a jump table records, for each 256-byte boundary the
    // row crosses, the first offset at or past it. Its size follows from the
    // row's full length, which includes the table itself.
    const size_t base = end_of_data + plan.var_count + 1 + 1 + mask.size();
    size_t jumps = 0;
    for (;;) {
      const size_t needed = (base + jumps - 1) / 256;
      if (needed == jumps) break;
      jumps = needed;
    }
    for (size_t i = plan.var_count + 1u; i-- > 0;) {
      // Only the low byte of each offset is kept; the jump table places it in its 256-byte block.
      row.push_back(static_cast<uint8_t>(var_offsets[i] & 0xff));
    }
    for (size_t k = jumps; k-- > 0;) {
      // For boundary 256*(k+1) the entry is the first variable column whose offset reaches it, so
      // offsets 10, 270 and 300 give 1 for the 256 boundary; 0xff remains when no offset reaches
      // it.
      uint8_t entry = 0xff;
      for (size_t i = 0; i <= plan.var_count; ++i) {
        if (var_offsets[i] >= 256 * (k + 1)) {
          entry = static_cast<uint8_t>(i);
          break;
        }
      }
      row.push_back(entry);
    }
    row.push_back(static_cast<uint8_t>(plan.var_count));
  }
  row.insert(row.end(), mask.begin(), mask.end());
  return row;
}

// Builds the definition as one buffer: the fixed header up to tdef_columns_offset, one column_size
// descriptor per column, the names and a 0xff 0xff terminator. PlaceDefinition later splits it
// across pages.
Buffer Writer::TableDefinition(const TablePlan& plan, uint32_t rows,
                               uint32_t used_map, uint32_t free_map,
                               bool system) const {
  const bool jet4 = format_.jet4;
  Buffer d(format_.tdef_columns_offset, 0);
  d[0] = kPageTableDef;
  d[1] = 0x01;
  if (!jet4) {
    d[2] = 'V';
    d[3] = 'C';
  }
  const uint16_t count = static_cast<uint16_t>(plan.columns.size());
  Put32(d.data() + format_.tdef_rows_offset, rows);
  // The table-type byte and the maximum column count sit just before the variable-column count.
  d[format_.tdef_num_var_cols_offset - 3] = system ? kSystemTable : kUserTable;
  Put16(d.data() + format_.tdef_num_var_cols_offset - 2, count);  // max_cols
  Put16(d.data() + format_.tdef_num_var_cols_offset, plan.var_count);
  Put16(d.data() + format_.tdef_num_cols_offset, count);
  Put32(d.data() + format_.tdef_used_pages_offset, used_map);
  Put32(d.data() + format_.tdef_used_pages_offset + 4, free_map);
  for (const Layout& layout : plan.columns) {
    Buffer c(format_.column_size, 0);
    const uint8_t type = layout.column.type;
    const bool text = type == kTypeText || type == kTypeMemo;
    // Every column is marked nullable; fixed columns also get the fixed flag.
    const uint8_t flags = kFlagNullable | (layout.fixed ? kFlagFixed : 0);
    c[0] = type;
    if (jet4) {
      Put16(&c[5], layout.number);
      Put16(&c[7], layout.var_index);
      Put16(&c[9], layout.number);
      if (type == kTypeNumeric) {
        c[11] = layout.column.precision;
        c[12] = layout.column.scale;
      } else if (text) {
        Put16(&c[11], kGeneralSortOrder);
      }
      c[15] = flags;
      // Text and memo columns carry the compression flag, matching EncodeText's permission to
      // compress.
      c[16] = text ? kFlagCompressed : 0;
      Put16(&c[21], layout.fixed_offset);
      Put16(&c[23], layout.length);
    } else {
      Put16(&c[1], layout.number);
      Put16(&c[3], layout.var_index);
      Put16(&c[5], layout.number);
      // Access gives every column the sort order and the code page; Jet 3
      // has no scaled decimals, so ours keep precision and scale in the
      // sort order's place.
      if (type == kTypeNumeric) {
        c[9] = layout.column.precision;
        c[10] = layout.column.scale;
      } else {
        Put16(&c[9], kGeneralSortOrder);
      }
      Put16(&c[11], options_.code_page);
      c[13] = flags;
      Put16(&c[14], layout.fixed_offset);
      Put16(&c[16], layout.length);
    }
    d.insert(d.end(), c.begin(), c.end());
  }
  for (const Layout& layout : plan.columns) {
    if (jet4) {
      // Jet 4 names are stored uncompressed after a two-byte byte count, so "Id" takes 2 + 4
      // bytes.
      const std::string stored = EncodeUcs2Text(layout.column.name, false);
      Buffer length(2, 0);
      Put16(length.data(), static_cast<uint32_t>(stored.size()));
      d.insert(d.end(), length.begin(), length.end());
      d.insert(d.end(), stored.begin(), stored.end());
    } else {
      const std::string stored = EncodeText(layout.column.name, false);
      // The 64 limit applies to the encoded bytes in the file's code page.
      if (stored.size() > 64) Fail("column names hold 64 characters");
      d.push_back(static_cast<uint8_t>(stored.size()));
      d.insert(d.end(), stored.begin(), stored.end());
    }
  }
  d.push_back(0xff);  // no variable-column usage maps
  d.push_back(0xff);
  // Bytes 8-11 hold the definition's length counted from byte 8; they are written last, once every
  // part is appended.
  Put32(d.data() + 8, static_cast<uint32_t>(d.size() - 8));
  return d;
}

uint32_t Writer::DefinitionPages(const Buffer& definition) const {
  const size_t page = format_.page_size;
  // The first page takes page_size bytes and each further page page_size-8, since it repeats the
  // first 8 bytes as its header. The division rounds up: with 4096-byte pages, 5000 bytes need 2
  // pages and 8185 need 3.
  if (definition.size() <= page) return 1;
  return 1 + static_cast<uint32_t>((definition.size() - page + page - 9) /
                                   (page - 8));
}

void Writer::PlaceDefinition(const Buffer& definition, uint32_t first_page) {
  const size_t page_size = format_.page_size;
  // The pages from first_page on must be consecutive, as AddTable and Write reserve them.
  const uint32_t count = DefinitionPages(definition);
  size_t at = 0;
  for (uint32_t i = 0; i < count; ++i) {
    uint8_t* page = pages_[first_page + i];
    size_t from = 0;
    if (i == 0) {
      from = 0;
    } else {
      // Continuation pages start with a copy of the definition's first 8 bytes, then the next
      // slice.
      std::memcpy(page, definition.data(), 8);
      from = 8;
    }
    const size_t take = std::min(page_size - from, definition.size() - at);
    std::memcpy(page + from, definition.data() + at, take);
    at += take;
    // Bytes 4-7 of each page are overwritten with the next page's number, or 0 on the last page.
    Put32(page + 4, i + 1 < count ? first_page + i + 1 : 0);
    if (format_.jet4) {
      // Jet 4 pages record their free bytes at offset 2.
      Put16(page + 2, static_cast<uint32_t>(page_size - (from + take)));
    }
  }
}

uint32_t Writer::UsageMapRow(const std::vector<uint32_t>& used) {
  // An inline map: byte 0 stays 0, bytes 1-4 hold the first used page, and the bitmap covers 512
  // (Jet 4) or 1024 (Jet 3) pages from it. Pages 5 and 9 give start 5 with bits 0 and 4 of the
  // first bitmap byte.
  const size_t bitmap = format_.jet4 ? 64 : 128;
  Buffer row(5 + bitmap, 0);
  // No pages give an all-zero map, which Write uses for every free-space map.
  if (used.empty()) return map_rows_.Add(row);
  const uint32_t first = *std::min_element(used.begin(), used.end());
  const uint32_t last = *std::max_element(used.begin(), used.end());
  // Pages spread wider than the bitmap reaches go to a list of map pages instead.
  if (last - first >= bitmap * 8) return ListedUsageMapRow(used);
  Put32(row.data() + 1, first);
  for (uint32_t page : used) {
    row[5 + (page - first) / 8] |=
        static_cast<uint8_t>(1u << ((page - first) % 8));
  }
  return map_rows_.Add(row);
}

// A map of map pages, for tables whose pages spread further than an inline
// bitmap reaches: one map page for each stretch holding any of `used`.
uint32_t Writer::ListedUsageMapRow(const std::vector<uint32_t>& used) {
  const size_t slots = format_.jet4 ? 17 : 33;
  // Each map page covers (page_size-4)*8 pages after a 4-byte header; with 4096-byte pages that is
  // 32736, so page 40000 falls in slot 1 at bit 7264.
  const uint32_t per_page = static_cast<uint32_t>((format_.page_size - 4) * 8);
  std::vector<uint32_t> map_pages(slots, 0);
  for (uint32_t page : used) {
    const uint32_t index = page / per_page;
    if (index >= slots) Fail("the database is too large for this format");
    // Map pages are allocated only for stretches holding a used page; other slots stay 0 in the
    // row.
    if (map_pages[index] == 0) {
      map_pages[index] = pages_.Allocate();
      pages_[map_pages[index]][0] = kPageUsageMap;
      pages_[map_pages[index]][1] = 0x01;
    }
    const uint32_t bit = page - index * per_page;
    pages_[map_pages[index]][4 + bit / 8] |=
        static_cast<uint8_t>(1u << (bit % 8));
  }
  Buffer row(1 + 4 * slots, 0);
  // Byte 0 set to 1 distinguishes this row from an inline map, whose byte 0 is 0.
  row[0] = 0x01;
  for (size_t i = 0; i < slots; ++i)
    Put32(row.data() + 1 + 4 * i, map_pages[i]);
  return map_rows_.Add(row);
}

// A map for `count` pages placed after every other page: map pages for the
// stretches they fall in, listed in a map row. `*first` receives the first
// of the pages. The map row and map pages are reserved before the pages'
// numbers are known, so a spare map page may stay blank.
uint32_t Writer::PagedUsageMapRow(uint32_t count, uint32_t* first) {
  const size_t slots = format_.jet4 ? 17 : 33;
  const uint32_t per_page = static_cast<uint32_t>((format_.page_size - 4) * 8);
  Buffer row(1 + 4 * slots, 0);
  row[0] = 0x01;
  // The row is added blank to reserve its pointer, then filled by ReplaceRow at the end.
  const uint32_t pointer = map_rows_.Add(row);
  // The first filler page is known only after the map pages are reserved, so enough are taken for
  // any start: a run of count pages touches at most count/per_page+2 stretches.
  const uint32_t reserved = count / per_page + 2;
  const uint32_t map_first = pages_.count();
  for (uint32_t i = 0; i < reserved; ++i) pages_.Allocate();
  *first = pages_.count();
  const uint32_t last = *first + count - 1;
  if (last / per_page >= slots) Fail("the filler is too large for this format");
  uint32_t map_page = map_first;
  for (uint32_t index = *first / per_page; index <= last / per_page; ++index) {
    uint8_t* p = pages_[map_page];
    p[0] = kPageUsageMap;
    p[1] = 0x01;
    const uint32_t from = std::max(*first, index * per_page);
    const uint32_t to = std::min(last, index * per_page + per_page - 1);
    for (uint32_t page = from; page <= to; ++page) {
      const uint32_t bit = page - index * per_page;
      p[4 + bit / 8] |= static_cast<uint8_t>(1u << (bit % 8));
    }
    // Map pages are used in order, one per stretch, and each one's number goes into that stretch's
    // slot; reserved pages left over stay blank.
    Put32(row.data() + 1 + 4 * index, map_page++);
  }
  pages_.ReplaceRow(pointer, row);
  return pointer;
}

// Access's way of moving a row that outgrew its page: the row goes to a
// page of `moved`, flagged as a moved row's new place, and its old slot in
// `rows` keeps the old row's bytes with a pointer to the new place written
// over their start.
void AddMovedRow(RowStream& rows, RowStream& moved, const Buffer& row) {
  Buffer slot = row;
  // The old slot needs at least 4 bytes to hold the pointer.
  if (slot.size() < 4) slot.resize(4);
  // The moved copy is added first, so its pointer is known for the slot.
  Put32(slot.data(), moved.Add(row, kRowMovedHere));
  rows.Add(slot, kRowMoved);
}

uint32_t Writer::AddTable(const WriterTable& table) {
  const TablePlan plan = Plan(table.columns);
  // The definition's size does not depend on the row count or the map pointers, so a draft with
  // zeros tells how many consecutive pages to reserve before any data page is taken.
  const uint32_t definition_pages =
      DefinitionPages(TableDefinition(plan, 0, 0, 0, false));
  const uint32_t tdef = pages_.Allocate();
  for (uint32_t i = 1; i < definition_pages; ++i) pages_.Allocate();
  uint8_t owner[4];
  // Data and moved rows are owned by the number of the table's definition page.
  Put32(owner, tdef);
  RowStream data(pages_, owner);
  RowStream moved(pages_, owner);
  RowStream long_values(pages_, kLongValueOwner);
  size_t line = 0;
  for (const std::vector<WriterCell>& cells : table.rows) {
    ++line;
    if (cells.size() != plan.columns.size()) {
      Fail(table.name + " row " + std::to_string(line) + ": " +
           std::to_string(cells.size()) + " cells for " +
           std::to_string(plan.columns.size()) + " columns");
    }
    Buffer row;
    try {
      row = EncodeRow(plan, cells, long_values);
    } catch (const WriterError& error) {
      // Encoding errors are rethrown with the table name and the 1-based row number.
      Fail(table.name + " row " + std::to_string(line) + ": " + error.what());
    }
    // With deleted_rows each real row follows an 8-byte deleted row of 0xde bytes, which the row
    // count given to the definition leaves out.
    if (table.deleted_rows) data.Add(Buffer(8, 0xde), kRowDeleted);
    // With moved_rows the 1st, 3rd, 5th and later odd rows are moved.
    if (table.moved_rows && line % 2 == 1) {
      AddMovedRow(data, moved, row);
    } else {
      data.Add(row);
    }
  }
  // The moved rows' pages are the table's pages too, in its usage map.
  std::vector<uint32_t> used = data.pages();
  used.insert(used.end(), moved.pages().begin(), moved.pages().end());
  // The definition is placed last, once the row count and the usage map are known; long-value
  // pages are not in its map.
  PlaceDefinition(
      TableDefinition(plan, static_cast<uint32_t>(table.rows.size()),
                      UsageMapRow(used), empty_map_, false),
      tdef);
  return tdef;
}

Buffer Writer::Header() const {
  Buffer header(format_.page_size, 0);
  const uint8_t magic[4] = {0x00, 0x01, 0x00, 0x00};
  std::memcpy(header.data(), magic, 4);
  // 15 characters plus the terminating NUL fill the 16 bytes.
  std::memcpy(header.data() + 4, "Standard Jet DB", 16);
  header[kHeaderVersionOffset] = format_.jet4 ? 1 : 0;
  Put16(header.data() + kHeaderCodePageOffset, options_.code_page);
  Put32(header.data() + kHeaderKeyOffset, options_.page_key);
  if (format_.jet4) {
    Put32(header.data() + 0x6e, kGeneralSortOrder);
  } else {
    Put16(header.data() + 0x3a, kGeneralSortOrder);
  }
  // The mask runs after every field is written, so every field inside the masked range is stored
  // masked.
  Rc4(kHeaderMaskKey, sizeof kHeaderMaskKey,
      header.data() + format_.header_mask_offset, format_.header_mask_size);
  return header;
}

void Writer::Emit(uint32_t number, Buffer page, const ByteSink& sink) const {
  // Page 0 is masked by Header instead, so the page key skips it.
  if (options_.page_key != 0 && number != 0) {
    ApplyPageKey(options_.page_key, number, page.data(), page.size());
  }
  sink(page.data(), page.size());
}

struct CatalogRow {
  std::string name;
  int32_t id;
  int32_t parent;
  int16_t type;
  // Stored in the signed Long Flags column; kSystemFlag casts to -2147483648, inside the range
  // ParseInteger is given.
  uint32_t flags;
  std::string design;  // Lv, empty for none
  std::string code;    // LvModule, empty for none
};

std::vector<WriterColumn> CatalogColumns() {
  // CatalogCells fills cells by index, so its indexes must follow this column order.
  return {{"Id", kTypeLong},
          {"ParentId", kTypeLong},
          {"Name", kTypeText},
          {"Type", kTypeInteger},
          {"DateCreate", kTypeDateTime},
          {"DateUpdate", kTypeDateTime},
          {"Owner", kTypeBinary},
          {"Flags", kTypeLong},
          {"Database", kTypeMemo},
          {"Connect", kTypeMemo},
          {"ForeignName", kTypeText},
          {"RmtInfoShort", kTypeBinary},
          {"RmtInfoLong", kTypeOle},
          {"Lv", kTypeOle},
          {"LvProp", kTypeOle},
          {"LvModule", kTypeOle},
          {"LvExtra", kTypeOle}};
}

std::string Hex(const std::string& bytes) {
  // Two lowercase digits per byte, so bytes 0x0a 0xff become "0aff"; OLE cells are turned back
  // into bytes by cells::ParseHex.
  static const char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (unsigned char byte : bytes) {
    hex += kDigits[byte >> 4];
    hex += kDigits[byte & 15];
  }
  return hex;
}

std::vector<WriterCell> CatalogCells(const CatalogRow& row) {
  // Unset cells stay null; only ids, name, type, dates, flags and the two long values are filled.
  std::vector<WriterCell> cells(17);
  cells[0] = std::to_string(row.id);
  cells[1] = std::to_string(row.parent);
  cells[2] = row.name;
  cells[3] = std::to_string(row.type);
  cells[4] = cells[5] = "2000-01-01";
  cells[7] = std::to_string(static_cast<int32_t>(row.flags));
  // An empty design or code leaves the OLE cell null rather than storing an empty value.
  if (!row.design.empty()) cells[13] = Hex(row.design);
  if (!row.code.empty()) cells[15] = Hex(row.code);
  return cells;
}

// The objects of an application that are not tables, in turn: each kind's
// container, type, name prefix, and the typical size of its design and
// code, which the catalog entry keeps in long values.
struct ObjectKind {
  const char* container;  // null for queries, which stand beside tables
  int16_t type;
  const char* prefix;
  size_t design;
  size_t code;
};
// Kinds are used in turn, so every fifth object is a query; each object's design and code sizes
// range from half to one and a half times the figures here.
constexpr ObjectKind kObjectKinds[] = {
    {"Forms", -32768, "frm", 1400, 0},  {"Reports", -32764, "rpt", 1100, 0},
    {"Scripts", -32766, "mcr", 300, 0}, {"Modules", -32761, "bas", 120, 4000},
    {nullptr, 5, "qry", 200, 0},
};

// Long-value bytes of `size`, different for every `variant`.
std::string LongValueBytes(size_t size, uint32_t variant) {
  std::string bytes;
  for (uint32_t i = 0; bytes.size() < size; ++i) {
    // Byte i is (31i + 7*variant) mod 256; size 3 with variant 1 gives 7, 38, 69.
    bytes.push_back(static_cast<char>((i * 31 + variant * 7) & 0xff));
  }
  return bytes;
}

// Containers and `count` objects of the kinds above, numbered from
// `*next_id` on.
std::vector<CatalogRow> OtherObjects(uint32_t count, uint32_t* next_id) {
  std::vector<CatalogRow> rows;
  // With no objects, no containers are added either.
  if (count == 0) return rows;
  int32_t containers[std::size(kObjectKinds)] = {};
  for (size_t k = 0; k < std::size(kObjectKinds); ++k) {
    // Queries have no container of their own and are filed under the Tables container.
    if (!kObjectKinds[k].container) {
      containers[k] = kTablesContainer;
      continue;
    }
    // Each container takes an id before any object does, so the four containers get the first four
    // ids.
    containers[k] = static_cast<int32_t>((*next_id)++);
    rows.push_back({kObjectKinds[k].container, containers[k],
                    kDatabasesContainer, kContainerType, 0, "", ""});
  }
  for (uint32_t i = 0; i < count; ++i) {
    const size_t k = i % std::size(kObjectKinds);
    const ObjectKind& kind = kObjectKinds[k];
    char name[32];
    // Names number objects from 1 across all kinds: frm0001, rpt0002, mcr0003, bas0004, qry0005,
    // frm0006.
    std::snprintf(name, sizeof name, "%s%04u", kind.prefix, i + 1);
    CatalogRow row{name,
                   static_cast<int32_t>((*next_id)++),
                   containers[k],
                   kind.type,
                   0,
                   "",
                   ""};
    // For i = 3, a module, the design is 60 + 39 = 99 bytes and the code 2000 + 291 = 2291.
    row.design = LongValueBytes(kind.design / 2 + (i * 53) % kind.design, i);
    if (kind.code) {
      row.code = LongValueBytes(kind.code / 2 + (i * 97) % kind.code, i);
    }
    rows.push_back(row);
  }
  return rows;
}

void Writer::Write(const std::vector<WriterTable>& tables,
                   const ByteSink& sink) {
  // Names compare after ASCII upper-casing, so "Orders" and "ORDERS" clash; "filler" is taken
  // whenever a filler is requested.
  for (size_t i = 0; i < tables.size(); ++i) {
    if (tables[i].name.empty()) Fail("a table needs a name");
    for (size_t j = 0; j < i; ++j) {
      if (AsciiUpper(tables[i].name) == AsciiUpper(tables[j].name)) {
        Fail("two tables are named " + tables[i].name);
      }
    }
    if (options_.filler_mb > 0 && AsciiUpper(tables[i].name) == "FILLER") {
      Fail("the filler table's name is taken");
    }
  }
  pages_.Allocate();                              // 0: the header, made last
  map_rows_.Resume(pages_.NewRowPage(kNoOwner));  // 1: usage maps
  // The empty map row comes first so every table can point its free-space map at it.
  empty_map_ = UsageMapRow({});
  const uint32_t catalog_tdef = pages_.Allocate();  // 2
  // The allocation order above must land the catalog's definition on the fixed catalog page.
  if (catalog_tdef != kCatalogPage) Fail("internal: catalog page");
  // The catalog's first data page comes early, as in a new database; the
  // pages it needs later fall between the pages of what was added since.
  uint8_t catalog_owner[4];
  Put32(catalog_owner, kCatalogPage);
  RowStream catalog_rows(pages_, catalog_owner);
  catalog_rows.Resume(pages_.NewRowPage(catalog_owner));

  // Three containers and the catalog's own entry, marked as a system object, come first.
  std::vector<CatalogRow> catalog = {
      {"Databases", kDatabasesContainer, kDatabasesContainer, kContainerType, 0,
       "", ""},
      {"Tables", kTablesContainer, kDatabasesContainer, kContainerType, 0, "",
       ""},
      {"Relationships", kRelationshipsContainer, kDatabasesContainer,
       kContainerType, 0, "", ""},
      {kCatalogName, static_cast<int32_t>(kCatalogPage), kTablesContainer,
       kTableType, kSystemFlag, "", ""}};
  // Objects other than tables take ids from kFirstObjectId on; tables use their definition page
  // number as id.
  uint32_t next_id = kFirstObjectId;
  for (CatalogRow& row : OtherObjects(options_.catalog_entries, &next_id)) {
    catalog.push_back(std::move(row));
  }
  for (const WriterTable& table : tables) {
    catalog.push_back({table.name, static_cast<int32_t>(AddTable(table)),
                       kTablesContainer, kTableType, 0, "", ""});
  }

  // The filler's definition page now, so that the catalog can name it; its
  // rows are generated page by page while the file is written.
  uint32_t filler_tdef = 0;
  if (options_.filler_mb > 0) {
    filler_tdef = pages_.Allocate();
    catalog.push_back({"filler", static_cast<int32_t>(filler_tdef),
                       kTablesContainer, kTableType, 0, "", ""});
  }

  // Every id is known now: the catalog's rows and definition.
  {
    const TablePlan plan = Plan(CatalogColumns());
    RowStream moved(pages_, catalog_owner);
    RowStream long_values(pages_, kLongValueOwner);
    for (size_t i = 0; i < catalog.size(); ++i) {
      const Buffer row = EncodeRow(plan, CatalogCells(catalog[i]), long_values);
      // With moved_catalog_rows the rows at even indexes, the 1st, 3rd and so on, are moved.
      if (options_.moved_catalog_rows && i % 2 == 0) {
        AddMovedRow(catalog_rows, moved, row);
      } else {
        catalog_rows.Add(row);
      }
    }
    std::vector<uint32_t> used = catalog_rows.pages();
    used.insert(used.end(), moved.pages().begin(), moved.pages().end());
    // The catalog definition goes on kCatalogPage and is flagged as a system table.
    PlaceDefinition(TableDefinition(plan, static_cast<uint32_t>(catalog.size()),
                                    UsageMapRow(used), empty_map_, true),
                    kCatalogPage);
  }

  uint32_t filler_first = 0;
  uint32_t filler_count = 0;
  Buffer filler_template;
  std::vector<size_t> filler_number_offsets;
  if (options_.filler_mb > 0) {
    const TablePlan plan = Plan({{"n", kTypeLong}, {"pad", kTypeText}});
    // For example 2 MB with 4096-byte pages gives 512 filler pages.
    filler_count = static_cast<uint32_t>(
        (static_cast<uint64_t>(options_.filler_mb) << 20) / format_.page_size);
    const uint32_t used = PagedUsageMapRow(filler_count, &filler_first);
    // The filler definition records 0 rows; its usage map lists the whole filler page range.
    PlaceDefinition(TableDefinition(plan, 0, used, empty_map_, false),
                    filler_tdef);
    // One page of rows, with the place of each row's number noted; every
    // filler page is this page with its numbers changed.
    uint8_t owner[4];
    Put32(owner, filler_tdef);
    // The template is built in a separate page store, so it takes no page number in pages_.
    Pages scratch(format_);
    // The filler row has no memo or OLE column, so this long-value stream stays empty.
    RowStream none(scratch, kLongValueOwner);
    const Buffer row =
        EncodeRow(plan, {std::string("0"), std::string(kFillerPad)}, none);
    const uint32_t page = scratch.NewRowPage(owner);
    uint32_t index = 0;
    const size_t head = format_.jet4 ? 2 : 1;
    // Rows are appended until the page is full; each row-table entry, masked with kRowOffsetMask,
    // plus the column-count bytes locates the Long n, which is the first fixed column.
    while (scratch.AppendRow(page, row, 0, &index)) {
      const size_t at = format_.row_table_offset + 2 * index;
      const uint8_t* p = scratch.page(page).data();
      filler_number_offsets.push_back(
          ((p[at] | p[at + 1] << 8) & kRowOffsetMask) + head);
    }
    filler_template = scratch.page(page);
  }

  // The header goes first, then the stored pages in order, then the filler pages, whose numbers
  // continue from pages_.count().
  Emit(0, Header(), sink);
  for (uint32_t number = 1; number < pages_.count(); ++number) {
    Emit(number, pages_.page(number), sink);
  }
  for (uint32_t i = 0; i < filler_count; ++i) {
    Buffer page = filler_template;
    for (size_t r = 0; r < filler_number_offsets.size(); ++r) {
      // Rows are numbered consecutively across filler pages: with 30 rows a page, row 0 of page 2
      // gets 61.
      const uint64_t n =
          static_cast<uint64_t>(i) * filler_number_offsets.size() + r + 1;
      Put32(page.data() + filler_number_offsets[r], static_cast<uint32_t>(n));
    }
    Emit(filler_first + i, std::move(page), sink);
  }
}

}  // namespace

void WriteJetDatabase(const WriterOptions& options,
                      const std::vector<WriterTable>& tables,
                      const ByteSink& sink) {
  // A fresh Writer per call, with the options alive for the whole write.
  Writer writer(options);
  writer.Write(tables, sink);
}

std::string WriteJetDatabaseToString(const WriterOptions& options,
                                     const std::vector<WriterTable>& tables) {
  std::string out;
  // Every emitted page is appended in order, giving the whole file as one string.
  WriteJetDatabase(options, tables, [&out](const uint8_t* data, size_t size) {
    out.append(reinterpret_cast<const char*>(data), size);
  });
  return out;
}

}  // namespace zelmora::engine
