/*
 * Turns one stored row into values. Load must run first: it records the row, finds the null mask
 * at its end and builds var_offsets_, which Get and its DecodeFixed and DecodeVariable helpers
 * then read. Fixed columns are read at their offsets after the column count. Variable columns are
 * read as slices between two offsets. Memo and OLE slices are only references, which ReadLongValue
 * resolves through ReadRowSlot on long-value pages.
 */
#include "engine/row.h"

#include <cstdlib>
#include <cstring>
#include <unordered_set>

#include "engine/format.h"
#include "engine/jet_text.h"
#include "engine/row_slot.h"

namespace zelmora::engine {
namespace {

constexpr size_t kLongValueReference = 12;
// The top two bits of the reference's fourth byte hold the kind, so masking them off leaves a
// 30-bit length.
constexpr uint32_t kLongValueLengthMask = 0x3fffffff;
// Long values beyond this are not ones this engine serves; refusing them
// keeps a hostile length from turning into a huge allocation.
constexpr uint32_t kMaxLongValue = 256u << 20;
constexpr char kLongValuePageTag[4] = {'L', 'V', 'A', 'L'};

double ReadDouble(Bytes b, size_t at) {
  const uint64_t bits = b.U64(at);
  double value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

// The shortest decimal that reads back as the same single.
std::string SingleText(float value) {
  // Tries 1 to 9 significant digits, since 9 always suffice for a float. For 0.1f, "%.0e" gives
  // "1e-01", which reads back equal, so the text is 0.1 and not 0.100000001490116.
  char buffer[48];
  for (int precision = 1; precision <= 9; ++precision) {
    std::snprintf(buffer, sizeof buffer, "%.*e", precision - 1,
                  static_cast<double>(value));
    if (std::strtof(buffer, nullptr) == value) break;
  }
  return FormatNumber(std::strtod(buffer, nullptr));
}

// With scale 4, "12345" becomes "1.2345", "5" is padded to "00005" and becomes "0.0005", and
// "10000" becomes "1.0000" and then "1" once trailing zeros are stripped. The zero check keeps
// "-0" from appearing.
std::string ScaledText(std::string digits, bool negative, size_t scale) {
  if (digits.size() <= scale) {
    digits.insert(0, scale + 1 - digits.size(), '0');
  }
  if (scale > 0) digits.insert(digits.size() - scale, ".");
  if (digits.find('.') != std::string::npos) {
    while (digits.back() == '0') digits.pop_back();
    if (digits.back() == '.') digits.pop_back();
  }
  if (negative && digits != "0") digits.insert(0, "-");
  return digits;
}

Value Currency(int64_t units) {
  const bool negative = units < 0;
  // Negating in unsigned arithmetic keeps INT64_MIN from overflowing.
  const uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(units)
                                      : static_cast<uint64_t>(units);
  // Currency is an integer count of ten-thousandths, so -12345 reads as "-1.2345".
  std::string text = ScaledText(std::to_string(magnitude), negative, 4);
  return Value::Number(std::strtod(text.c_str(), nullptr), false, text);
}

std::string GuidText(Bytes g) {
  char buffer[40];
  std::snprintf(buffer, sizeof buffer,
                "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                static_cast<unsigned>(g.U32(0)), g.U16(4), g.U16(6), g.U8(8),
                g.U8(9), g.U8(10), g.U8(11), g.U8(12), g.U8(13), g.U8(14),
                g.U8(15));
  return buffer;
}

}  // namespace

std::string NumericText(Bytes stored, uint8_t scale) {
  // The magnitude is four little-endian 32-bit words, most significant
  // word first.
  uint32_t words[4];
  // Byte 0 holds the sign in its 0x80 bit; the words follow from byte 1.
  for (int i = 0; i < 4; ++i) words[i] = stored.U32(1 + 4 * i);
  std::string digits;
  // Each pass divides the 128-bit magnitude by 10, from the most significant word down, and
  // prepends the remainder. The loop runs at least once, so zero yields "0".
  for (;;) {
    bool zero = true;
    uint64_t remainder = 0;
    for (uint32_t& word : words) {
      const uint64_t current = (remainder << 32) | word;
      word = static_cast<uint32_t>(current / 10);
      remainder = current % 10;
      if (word != 0) zero = false;
    }
    digits.insert(digits.begin(), static_cast<char>('0' + remainder));
    if (zero) break;
  }
  return ScaledText(digits, (stored.U8(0) & 0x80) != 0,
                    scale > 38 ? 38 : scale);
}

std::string ReadLongValue(PageFile& file, Bytes reference) {
  // Checks that all 12 bytes are present before any field is read.
  reference.Require(0, kLongValueReference);
  const uint32_t length = reference.U32(0) & kLongValueLengthMask;
  const uint8_t kind = reference.U8(3) & 0xc0;
  // Checked before anything is read or allocated.
  if (length > kMaxLongValue) ThrowBadFormat();
  if (kind == kLongValueInline) {
    return reference.String(kLongValueReference, length);
  }
  uint32_t pointer = reference.U32(4);
  // Each piece must be a live row, not a deleted or moved slot, on a page tagged LVAL at bytes 4
  // to 7.
  auto read_row = [&file](uint32_t at) {
    RowSlot slot = ReadRowSlot(file, PointerPage(at), PointerRow(at));
    if (slot.kind != SlotKind::kRow ||
        std::memcmp(slot.page.bytes().data() + 4, kLongValuePageTag, 4) != 0) {
      ThrowBadFormat();
    }
    return slot;
  };
  if (kind == kLongValueSingle) {
    RowSlot slot = read_row(pointer);
    return slot.bytes.String(0, length);
  }
  // Any other kind bits are damage.
  if (kind != 0) ThrowBadFormat();
  std::string value;
  // Each chained piece starts with a 4-byte pointer to the next, followed by data. The loop stops
  // once length bytes are gathered, so the last pointer is never followed. A pointer seen twice is
  // a loop.
  std::unordered_set<uint32_t> visited;
  while (value.size() < length) {
    if (!visited.insert(pointer).second) ThrowBadFormat();  // a cycle
    RowSlot slot = read_row(pointer);
    const size_t room = slot.bytes.size();
    // A piece with no data bytes after its pointer is rejected as damage.
    if (room <= 4) ThrowBadFormat();
    const size_t take = std::min(room - 4, size_t{length} - value.size());
    value += slot.bytes.String(4, take);
    pointer = slot.bytes.U32(0);
  }
  return value;
}

void RowDecoder::Load(const TableDef& table, Bytes row) {
  const bool jet4 = file_.format().jet4;
  row_ = row;
  // The column count is two bytes in Jet 4 and one in Jet 3, and fixed data starts right after it.
  column_count_ = jet4 ? row.U16(0) : row.U8(0);
  fixed_start_ = jet4 ? 2 : 1;
  // One bit per column, rounded up: 10 columns need 2 bytes.
  const size_t mask_size = (column_count_ + 7) / 8;
  row.Require(fixed_start_, mask_size);
  const size_t mask_at = row.size() - mask_size;
  null_mask_ = row.Sub(mask_at, mask_size);
  var_offsets_.clear();
  // Rows of tables without variable columns carry no offset table.
  if (table.var_column_count == 0) return;

  if (jet4) {
    if (mask_at < 2) ThrowBadFormat();
    // The count sits just before the mask, and count+1 entries follow downward from mask_at-4. The
    // last entry marks where the variable data ends.
    const size_t count = row.U16(mask_at - 2);
    // Each entry is two bytes, read backwards from before the count.
    if (mask_at < 2 + 2 * (count + 1)) ThrowBadFormat();
    for (size_t i = 0; i <= count; ++i) {
      var_offsets_.push_back(row.U16(mask_at - 4 - 2 * i));
    }
  } else {
    if (mask_at < 1) ThrowBadFormat();
    const size_t count = row.U8(mask_at - 1);
    // The jump table's size follows from the row's length; its last entry
    // may be a placeholder when the variable data ends before that boundary.
    const size_t jumps = (row.size() - 1) / 256;
    if (mask_at < 1 + jumps + count + 1) ThrowBadFormat();
    const size_t jumps_at = mask_at - 1;  // entry k at jumps_at - 1 - k
    const size_t first_entry = mask_at - 1 - jumps - 1;  // entry i at this - i
    const size_t end_entry_at = first_entry - count;
    // Jump bytes beyond the 256-byte blocks that the offset entries actually reach are
    // placeholders and are ignored.
    const size_t real_jumps = std::min(jumps, end_entry_at / 256);
    size_t used = 0;
    for (size_t i = 0; i <= count; ++i) {
      while (used < real_jumps && row.U8(jumps_at - 1 - used) == i) ++used;
      var_offsets_.push_back(row.U8(first_entry - i) + 256 * used);
    }
  }
}

bool RowDecoder::Present(const Column& column) const {
  // Columns numbered past the row's own count were added after the row was written, so they read
  // as absent.
  if (column.number >= column_count_) return false;
  return (null_mask_.U8(column.number / 8) >> (column.number % 8)) & 1;
}

Value RowDecoder::Get(const Column& column) const {
  // A boolean's value is its mask bit itself; it has no data bytes.
  if (column.type == kTypeBoolean) return Value::Boolean(Present(column));
  if (!Present(column)) return Value::Null();
  return column.fixed() ? DecodeFixed(column) : DecodeVariable(column);
}

Value RowDecoder::DecodeFixed(const Column& column) const {
  size_t size = FixedColumnSize(column.type);
  // A size of 0 means the type has no intrinsic size, so the column's declared length is used.
  if (size == 0) size = column.length;  // text or binary kept fixed
  const Bytes d = row_.Sub(fixed_start_ + column.fixed_offset, size);
  switch (column.type) {
    case kTypeByte:
      return Value::Number(d.U8(0), true);
    case kTypeInteger:
      return Value::Number(static_cast<int16_t>(d.U16(0)), true);
    case kTypeLong:
      return Value::Number(static_cast<int32_t>(d.U32(0)), true);
    case kTypeCurrency:
      return Currency(static_cast<int64_t>(d.U64(0)));
    case kTypeSingle: {
      const uint32_t bits = d.U32(0);
      float value;
      std::memcpy(&value, &bits, sizeof value);
      return Value::Number(value, false, SingleText(value));
    }
    case kTypeDouble:
      return Value::Number(ReadDouble(d, 0), false);
    case kTypeDateTime:
      return Value::Date(ReadDouble(d, 0));
    case kTypeGuid:
      return Value::Text(GuidText(d));
    case kTypeNumeric: {
      std::string text = NumericText(d, column.scale);
      // The value counts as integral when no point is left after trailing zeros are stripped: with
      // scale 2, 1500 gives "15".
      return Value::Number(std::strtod(text.c_str(), nullptr),
                           text.find('.') == std::string::npos, text);
    }
    case kTypeText:
      return Value::Text(Text(d));
    default:
      return Value::Binary(d.String());
  }
}

Value RowDecoder::DecodeVariable(const Column& column) const {
  // Entry var_index+1 is the column's end. A row with fewer entries than that predates the column,
  // so the column reads as null.
  if (column.var_index + size_t{1} >= var_offsets_.size()) return Value::Null();
  const size_t start = var_offsets_[column.var_index];
  const size_t end = var_offsets_[column.var_index + 1];
  if (end < start) ThrowBadFormat();
  const Bytes d = row_.Sub(start, end - start);
  switch (column.type) {
    case kTypeText:
      return Value::Text(Text(d));
    case kTypeMemo: {
      const std::string stored = ReadLongValue(file_, d);
      return Value::Text(Text(Bytes(
          reinterpret_cast<const uint8_t*>(stored.data()), stored.size())));
    }
    case kTypeOle:
      return Value::Binary(ReadLongValue(file_, d));
    case kTypeNumeric:
    case kTypeGuid:
      // The slice is decoded by DecodeFixed on a second decoder whose row is just the slice, with
      // the column copied at offset 0 and flag 0x01 set.
      if (d.size() >= FixedColumnSize(column.type)) {
        Column fixed = column;
        fixed.flags |= 0x01;
        fixed.fixed_offset = 0;
        RowDecoder inner(file_, text_);
        inner.row_ = d;
        inner.fixed_start_ = 0;
        return inner.DecodeFixed(fixed);
      }
      ThrowBadFormat();
    default:
      return Value::Binary(d.String());
  }
}

std::string RowDecoder::Text(Bytes stored) const {
  // Jet 4 stores text as UCS-2; Jet 3 stores it in the database's code page.
  if (file_.format().jet4) return DecodeUcs2Text(stored);
  return text_.Decode(stored.String());
}

}  // namespace zelmora::engine
