#include "admin/json_writer.h"

#include <cmath>
#include <cstdio>

#include "admin/shown_text.h"
#include "common/variant_text.h"

namespace zelmora::admin {

// Valid UTF-8 whatever `text` holds: a byte that is not UTF-8 (a file
// name on the build host may hold any) becomes the text "\xNN"; control
// characters and those with a hidden effect are escaped.
std::string JsonString(const std::string& text) {
  std::string quoted = "\"";
  char escape[12];
  ForEachCharacter(
      text,
      [&](uint32_t code_point, const std::string& bytes) {
        switch (code_point) {
          case '"':
            quoted += "\\\"";
            return;
          case '\\':
            quoted += "\\\\";
            return;
          case '\n':
            quoted += "\\n";
            return;
          case '\r':
            quoted += "\\r";
            return;
          case '\t':
            quoted += "\\t";
            return;
          default:
            break;
        }
        if (HiddenEffect(code_point)) {
          std::snprintf(escape, sizeof escape, "\\u%04x", code_point);
          quoted += escape;
        } else {
          quoted += bytes;
        }
      },
      [&](unsigned value) {
        std::snprintf(escape, sizeof escape, "\\\\x%02x", value);
        quoted += escape;
      });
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
