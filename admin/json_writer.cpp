#include "admin/json_writer.h"

#include <cmath>
#include <cstdio>

#include "common/variant_text.h"

namespace zelmora::admin {

std::string JsonString(const std::string& text) {
  std::string quoted = "\"";
  for (const char c : text) {
    switch (c) {
      case '"':
        quoted += "\\\"";
        break;
      case '\\':
        quoted += "\\\\";
        break;
      case '\n':
        quoted += "\\n";
        break;
      case '\r':
        quoted += "\\r";
        break;
      case '\t':
        quoted += "\\t";
        break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          char escape[8];
          std::snprintf(escape, sizeof escape, "\\u%04x", c);
          quoted += escape;
        } else {
          quoted += c;
        }
    }
  }
  return quoted + "\"";
}

void JsonWriter::Member(const char* key) {
  if (!has_members_.empty()) {
    out_ << (has_members_.back() ? ",\n" : "\n")
         << std::string(2 * has_members_.size(), ' ');
    has_members_.back() = true;
  }
  if (key) out_ << JsonString(key) << ": ";
}

void JsonWriter::Close(char bracket) {
  const bool had_members = has_members_.back();
  has_members_.pop_back();
  if (had_members) out_ << '\n' << std::string(2 * has_members_.size(), ' ');
  out_ << bracket;
  if (has_members_.empty()) out_ << '\n';
}

void JsonWriter::BeginObject(const char* key) {
  Member(key);
  out_ << '{';
  has_members_.push_back(false);
}

void JsonWriter::EndObject() { Close('}'); }

void JsonWriter::BeginArray(const char* key) {
  Member(key);
  out_ << '[';
  has_members_.push_back(false);
}

void JsonWriter::EndArray() { Close(']'); }

void JsonWriter::Text(const char* key, const std::string& value) {
  Member(key);
  out_ << JsonString(value);
}

void JsonWriter::Number(const char* key, double value) {
  Member(key);
  // The variant's default text is also a JSON number ("3.5", "1E+20");
  // JSON has none for infinities.
  if (std::isfinite(value)) {
    out_ << DefaultNumberText(value);
  } else {
    out_ << "null";
  }
}

void JsonWriter::Boolean(const char* key, bool value) {
  Member(key);
  out_ << (value ? "true" : "false");
}

}  // namespace zelmora::admin

namespace zelmora::admin {

void JsonWriter::Null(const char* key) {
  Member(key);
  out_ << "null";
}

}  // namespace zelmora::admin
