// The layout constants that differ between the two file versions the engine
// reads: Jet 3 (Access 97, 2 KB pages, 8-bit text) and Jet 4 (4 KB pages,
// UCS-2 text). Later versions keep Jet 4's layout for everything read here.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zelmora::engine {

enum PageType : uint8_t {
  kPageHeader = 0x00,
  kPageData = 0x01,
  kPageTableDef = 0x02,
  kPageUsageMap = 0x05,
};

enum ColumnType : uint8_t {
  kTypeBoolean = 0x01,
  kTypeByte = 0x02,
  kTypeInteger = 0x03,
  kTypeLong = 0x04,
  kTypeCurrency = 0x05,
  kTypeSingle = 0x06,
  kTypeDouble = 0x07,
  kTypeDateTime = 0x08,
  kTypeBinary = 0x09,
  kTypeText = 0x0a,
  kTypeOle = 0x0b,
  kTypeMemo = 0x0c,
  kTypeGuid = 0x0f,
  kTypeNumeric = 0x10,
};

// Bytes a fixed-length column takes in a row; 0 for variable-length columns
// and for Booleans, which live in the null mask.
inline size_t FixedColumnSize(uint8_t type) {
  switch (type) {
    case kTypeByte:
      return 1;
    case kTypeInteger:
      return 2;
    case kTypeLong:
    case kTypeSingle:
      return 4;
    case kTypeCurrency:
    case kTypeDouble:
    case kTypeDateTime:
      return 8;
    case kTypeGuid:
      return 16;
    case kTypeNumeric:
      return 17;
    default:
      return 0;
  }
}

// Flags in a row's entry of the page's offset table, as Access sets them:
// both mark a deleted row; kRowMoved alone a row that moved to another page
// (its slot keeps a 4-byte pointer to the new place); kRowMovedHere alone
// that new place, which belongs to the pointer's slot and is read only
// through it.
constexpr uint16_t kRowMoved = 0x4000;
constexpr uint16_t kRowMovedHere = 0x8000;
constexpr uint16_t kRowDeleted = kRowMoved | kRowMovedHere;
constexpr uint16_t kRowFlags = kRowDeleted;
constexpr uint16_t kRowOffsetMask = 0x1fff;

// Flags of a long value's 12-byte reference in a row.
constexpr uint8_t kLongValueInline = 0x80;
constexpr uint8_t kLongValueSingle = 0x40;

// Catalog flags that mark system tables.
constexpr uint32_t kSystemObjectFlags = 0x80000002u;
constexpr uint32_t kCatalogPage = 2;
constexpr int16_t kObjectTable = 1;

struct JetFormat {
  bool jet4 = false;
  size_t page_size = 0;
  // Data pages.
  size_t row_count_offset = 0;  // number of rows on the page
  size_t row_table_offset = 0;  // first entry of the row offset table
  // Table definition pages.
  size_t tdef_rows_offset = 0;
  size_t tdef_num_var_cols_offset = 0;
  size_t tdef_num_cols_offset = 0;
  size_t tdef_num_real_idx_offset = 0;
  size_t tdef_used_pages_offset = 0;
  size_t tdef_columns_offset = 0;  // columns start here after the indexes
  size_t real_index_size = 0;      // per physical index, before the columns
  size_t column_size = 0;          // per column descriptor
  // Length of the masked region of the header page.
  size_t header_mask_size = 0;
  size_t header_mask_offset = 0x18;

  static JetFormat Jet3();
  static JetFormat Jet4();
};

inline JetFormat JetFormat::Jet3() {
  JetFormat f;
  f.jet4 = false;
  f.page_size = 2048;
  f.row_count_offset = 8;
  f.row_table_offset = 10;
  f.tdef_rows_offset = 12;
  f.tdef_num_var_cols_offset = 23;
  f.tdef_num_cols_offset = 25;
  f.tdef_num_real_idx_offset = 31;
  f.tdef_used_pages_offset = 35;
  f.tdef_columns_offset = 43;
  f.real_index_size = 8;
  f.column_size = 18;
  f.header_mask_size = 126;
  return f;
}

inline JetFormat JetFormat::Jet4() {
  JetFormat f;
  f.jet4 = true;
  f.page_size = 4096;
  f.row_count_offset = 12;
  f.row_table_offset = 14;
  f.tdef_rows_offset = 16;
  f.tdef_num_var_cols_offset = 43;
  f.tdef_num_cols_offset = 45;
  f.tdef_num_real_idx_offset = 51;
  f.tdef_used_pages_offset = 55;
  f.tdef_columns_offset = 63;
  f.real_index_size = 12;
  f.column_size = 25;
  f.header_mask_size = 128;
  return f;
}

// Header page offsets (after unmasking).
constexpr size_t kHeaderVersionOffset = 0x14;
constexpr size_t kHeaderCodePageOffset = 0x3c;
constexpr size_t kHeaderKeyOffset = 0x3e;

}  // namespace zelmora::engine
