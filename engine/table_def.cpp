#include "engine/table_def.h"

#include "engine/jet_text.h"

namespace zelmora::engine {
namespace {

// Jet allows 255 columns; a definition larger than this many pages is not
// one Jet wrote.
constexpr size_t kMaxDefinitionPages = 64;
constexpr size_t kMaxColumns = 256;
constexpr size_t kPageHeaderSize = 8;
constexpr size_t kNextPageOffset = 4;

char FoldAscii(char c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; }

}  // namespace

bool SameName(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
  }
  return true;
}

const Column* TableDef::Find(const std::string& name) const {
  for (const Column& column : columns) {
    if (SameName(column.name, name)) return &column;
  }
  return nullptr;
}

TableDef ReadTableDef(PageFile& file, uint32_t page, const CodePageText& text) {
  const JetFormat& format = file.format();
  // A definition may run over several pages; continuation pages add their
  // contents after their own 8-byte header.
  std::vector<uint8_t> definition;
  uint32_t next = page;
  for (size_t count = 0; next != 0; ++count) {
    if (count == kMaxDefinitionPages) ThrowBadFormat();
    Page current = file.Read(next);
    Bytes bytes = current.bytes();
    if (bytes.U8(0) != kPageTableDef) ThrowBadFormat();
    const size_t from = count == 0 ? 0 : kPageHeaderSize;
    definition.insert(definition.end(), bytes.data() + from,
                      bytes.data() + bytes.size());
    next = bytes.U32(kNextPageOffset);
  }
  Bytes def(definition.data(), definition.size());

  TableDef table;
  table.page = page;
  table.row_count = def.U32(format.tdef_rows_offset);
  table.var_column_count = def.U16(format.tdef_num_var_cols_offset);
  const size_t column_count = def.U16(format.tdef_num_cols_offset);
  const size_t real_indexes = def.U32(format.tdef_num_real_idx_offset);
  table.usage_map = def.U32(format.tdef_used_pages_offset);
  if (column_count > kMaxColumns || real_indexes > kMaxColumns) {
    ThrowBadFormat();
  }

  size_t at =
      format.tdef_columns_offset + real_indexes * format.real_index_size;
  def.Require(at, column_count * format.column_size);
  table.columns.resize(column_count);
  for (Column& column : table.columns) {
    Bytes d = def.Sub(at, format.column_size);
    column.type = d.U8(0);
    if (format.jet4) {
      column.number = d.U16(5);
      column.var_index = d.U16(7);
      column.precision = d.U8(11);
      column.scale = d.U8(12);
      column.flags = d.U8(15);
      column.fixed_offset = d.U16(21);
      column.length = d.U16(23);
    } else {
      column.number = d.U16(1);
      column.var_index = d.U16(3);
      // Access writes the text sort order at 9 and the code page at 11 (in
      // every column); only the scaled decimals of our own writer's Jet 3
      // files keep a precision and scale there.
      column.precision = d.U8(9);
      column.scale = d.U8(10);
      column.flags = d.U8(13);
      column.fixed_offset = d.U16(14);
      column.length = d.U16(16);
    }
    at += format.column_size;
  }
  for (Column& column : table.columns) {
    if (format.jet4) {
      const size_t length = def.U16(at);
      column.name = DecodeUcs2Text(def.Sub(at + 2, length));
      at += 2 + length;
    } else {
      const size_t length = def.U8(at);
      column.name = text.Decode(def.String(at + 1, length));
      at += 1 + length;
    }
  }
  return table;
}

}  // namespace zelmora::engine
