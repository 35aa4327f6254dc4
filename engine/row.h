// Decoding one row: the null mask at its end, the fixed-length columns at
// their offsets, and the variable-length columns through the offset table
// (Jet 3's one-byte offsets extended by its jump table past 255).
#pragma once

#include <cstdint>
#include <vector>

#include "engine/jet_text.h"
#include "engine/page_file.h"
#include "engine/table_def.h"
#include "engine/value.h"

namespace zelmora::engine {

class RowDecoder {
 public:
  RowDecoder(PageFile& file, const CodePageText& text)
      : file_(file), text_(text) {}

  // Splits `row` into its parts; the row's bytes must stay alive while its
  // values are read.
  void Load(const TableDef& table, Bytes row);
  // The value of `column` in the loaded row; long values are fetched from
  // their pages on demand.
  Value Get(const Column& column) const;

 private:
  bool Present(const Column& column) const;
  Value DecodeFixed(const Column& column) const;
  Value DecodeVariable(const Column& column) const;
  std::string Text(Bytes stored) const;

  PageFile& file_;
  CodePageText text_;
  Bytes row_;
  Bytes null_mask_;
  size_t column_count_ = 0;  // columns this row was written with
  size_t fixed_start_ = 0;
  std::vector<size_t> var_offsets_;  // one more than the variable columns
};

// Reads a long value (memo or OLE) from its 12-byte reference: inline, one
// long-value row, or a chain of them.
std::string ReadLongValue(PageFile& file, Bytes reference);

// Decimal text of a 17-byte scaled decimal with `scale` digits after the
// point.
std::string NumericText(Bytes stored, uint8_t scale);

}  // namespace zelmora::engine
