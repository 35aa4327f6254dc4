#include "registry/export_parser.h"

#include <string_view>
#include <unordered_set>

#include "common/text.h"

namespace zelmora {
namespace {

char16_t UpperOf(char16_t c) {
  if (c >= u'a' && c <= u'z') return c - 32;
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return c - 32;
  if (c == 0xFF) return 0x178;
  if (c >= 0x100 && c <= 0x17F) {
    // Latin Extended-A pairs its letters upper-lower, except in two runs
    // where the pairs start on an odd code, and a few letters have no pair.
    if (c == 0x130 || c == 0x131 || c == 0x138 || c == 0x149 || c >= 0x17F ||
        c == 0x178) {
      return c;
    }
    const bool odd_upper = (c >= 0x139 && c <= 0x148) || c >= 0x179;
    const bool lower = odd_upper ? c % 2 == 0 : c % 2 == 1;
    return lower ? c - 1 : c;
  }
  if (c >= 0x3B1 && c <= 0x3CB && c != 0x3C2) return c - 32;
  if (c == 0x3AC) return 0x386;
  if (c >= 0x3AD && c <= 0x3AF) return c - 37;
  if (c == 0x3CC) return 0x38C;
  if (c == 0x3CD || c == 0x3CE) return c - 63;
  if (c >= 0x430 && c <= 0x44F) return c - 32;
  if (c >= 0x450 && c <= 0x45F) return c - 80;
  return c;
}

std::string_view TrimmedSpaces(std::string_view text) {
  size_t begin = 0;
  size_t end = text.size();
  while (begin < end && text[begin] == ' ') ++begin;
  while (end > begin && text[end - 1] == ' ') --end;
  return text.substr(begin, end - begin);
}

// True when `text` from `from` on holds a double quotation mark that no
// backslash escapes: a quoted string closes on this line.
bool ClosesQuote(std::string_view text, size_t from) {
  for (size_t i = from; i < text.size(); ++i) {
    if (text[i] == '\\') {
      ++i;
    } else if (text[i] == '"') {
      return true;
    }
  }
  return false;
}

// The quoted name at the start of `line` with its escapes undone, and where
// the text after the closing quotation mark begins; false when the name has
// no closing mark.
bool ReadQuotedName(std::string_view line, std::string* name, size_t* after) {
  name->clear();
  for (size_t i = 1; i < line.size(); ++i) {
    const char c = line[i];
    if (c == '\\' && i + 1 < line.size() &&
        (line[i + 1] == '\\' || line[i + 1] == '"')) {
      *name += line[++i];
    } else if (c == '"') {
      *after = i + 1;
      return true;
    } else {
      *name += c;
    }
  }
  return false;
}

enum class LineKind { kSection, kValue, kDefaultValue, kOther };

struct ExportLine {
  LineKind kind = LineKind::kOther;
  // A section's key path (when `closed`) or a value's name.
  std::string text;
  bool closed = false;  // the section line ends with its "]"
};

// Walks the export line by line. Data longer than a line goes on in lines
// of its own: hexadecimal data after a line that ends with a backslash, and
// a string holding a line break until its closing quotation mark. Those
// lines are skipped, so they are never taken for sections or values.
class ExportReader {
 public:
  explicit ExportReader(const std::string& text) : text_(text) {}

  bool Next(ExportLine* line) {
    while (position_ < text_.size()) {
      size_t end = text_.find('\n', position_);
      if (end == std::string::npos) end = text_.size();
      std::string_view raw(text_.data() + position_, end - position_);
      position_ = end + 1;
      if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
      if (in_string_) {
        in_string_ = !ClosesQuote(raw, 0);
        continue;
      }
      const std::string_view trimmed = TrimmedSpaces(raw);
      if (in_hex_) {
        in_hex_ = !trimmed.empty() && trimmed.back() == '\\';
        continue;
      }
      Classify(trimmed, line);
      return true;
    }
    return false;
  }

 private:
  void Classify(std::string_view line, ExportLine* out) {
    out->kind = LineKind::kOther;
    out->text.clear();
    out->closed = false;
    if (line.empty()) return;
    if (line[0] == '[') {
      out->kind = LineKind::kSection;
      out->closed = line.size() >= 2 && line.back() == ']';
      if (out->closed) out->text = line.substr(1, line.size() - 2);
      return;
    }
    size_t after = 0;
    if (line[0] == '@') {
      out->kind = LineKind::kDefaultValue;
      after = 1;
    } else if (line[0] == '"' && ReadQuotedName(line, &out->text, &after)) {
      out->kind = LineKind::kValue;
    } else {
      return;
    }
    while (after < line.size() && line[after] == ' ') ++after;
    if (after >= line.size() || line[after] != '=') {
      out->kind = LineKind::kOther;
      out->text.clear();
      return;
    }
    const std::string_view data = TrimmedSpaces(line.substr(after + 1));
    if (!data.empty() && data[0] == '"') {
      in_string_ = !ClosesQuote(data, 1);
    } else {
      in_hex_ = !data.empty() && data.back() == '\\';
    }
  }

  const std::string& text_;
  size_t position_ = 0;
  bool in_string_ = false;
  bool in_hex_ = false;
};

}  // namespace

std::string DecodeExport(
    const std::string& bytes,
    const std::function<std::string(const std::string&)>& from_ansi) {
  if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
      static_cast<unsigned char>(bytes[1]) == 0xFE) {
    std::u16string units;
    units.reserve(bytes.size() / 2);
    // A last odd byte is half a character of a file cut short: dropped.
    for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
      units.push_back(
          static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                static_cast<unsigned char>(bytes[i + 1]) << 8));
    }
    return Utf16ToUtf8(units);
  }
  return from_ansi(bytes);
}

std::string ExportedKeyName(const std::string& key_path) {
  size_t end = key_path.size();
  while (end > 0 && key_path[end - 1] == '\\') --end;
  return key_path.substr(0, end);
}

std::string KeyNameUpper(const std::string& text) {
  std::string out = text;
  for (size_t i = 0; i < out.size(); ++i) {
    const unsigned char lead = static_cast<unsigned char>(out[i]);
    if (lead >= 'a' && lead <= 'z') {
      out[i] = static_cast<char>(lead - 32);
      continue;
    }
    // Every letter with a case here is two bytes long in UTF-8, and so is
    // its upper case.
    if (lead < 0xC2 || lead > 0xDF || i + 1 >= out.size()) continue;
    const unsigned char trail = static_cast<unsigned char>(out[i + 1]);
    if ((trail & 0xC0) != 0x80) continue;
    const char16_t upper =
        UpperOf(static_cast<char16_t>((lead & 0x1F) << 6 | (trail & 0x3F)));
    out[i] = static_cast<char>(0xC0 | upper >> 6);
    out[i + 1] = static_cast<char>(0x80 | (upper & 0x3F));
    ++i;
  }
  return out;
}

std::vector<std::string> ExportValueNames(const std::string& text,
                                          const std::string& key_path) {
  const std::string wanted = KeyNameUpper(ExportedKeyName(key_path));
  std::vector<std::string> names;
  bool inside = false;
  ExportReader reader(text);
  ExportLine line;
  while (reader.Next(&line)) {
    if (line.kind == LineKind::kSection) {
      inside = line.closed && KeyNameUpper(line.text) == wanted;
    } else if (inside && line.kind == LineKind::kValue) {
      names.push_back(line.text);
    }
  }
  return names;
}

std::vector<std::string> ExportChildKeys(const std::string& text,
                                         const std::string& key_path) {
  // Only a backslash right after the key's own name makes a descendant; a
  // sibling whose name merely begins the same way is not one.
  const std::string prefix = KeyNameUpper(ExportedKeyName(key_path)) + "\\";
  std::vector<std::string> children;
  std::unordered_set<std::string> seen;
  ExportReader reader(text);
  ExportLine line;
  while (children.size() < kMaxChildKeys && reader.Next(&line)) {
    if (line.kind != LineKind::kSection || !line.closed ||
        line.text.size() <= prefix.size() ||
        KeyNameUpper(line.text.substr(0, prefix.size())) != prefix) {
      continue;
    }
    const size_t start = prefix.size();
    const size_t slash = line.text.find('\\', start);
    const std::string child = line.text.substr(
        start, slash == std::string::npos ? std::string::npos : slash - start);
    if (child.empty()) continue;
    if (seen.insert(KeyNameUpper(child)).second) children.push_back(child);
  }
  return children;
}

}  // namespace zelmora
