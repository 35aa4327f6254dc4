#include "startrecord/record_file_name.h"

#include <cstdio>

#include "common/text.h"

namespace zelmora {
namespace {

bool PlainAscii(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
         (c >= '0' && c <= '9') || c == '-' || c == '_';
}

std::string Escaped(const std::string& bytes) {
  std::string out;
  for (const char c : bytes) {
    char hex[4];
    std::snprintf(hex, sizeof hex, "%%%02X", static_cast<unsigned char>(c));
    out += hex;
  }
  return out;
}

// Windows opens a device for these names whatever follows a dot, and for
// COM and LPT with a superscript digit as well.
bool ReservedDeviceName(const std::string& part) {
  const std::string upper = AsciiUpper(part);
  for (const char* name : {"CON", "PRN", "AUX", "NUL"}) {
    if (upper == name) return true;
  }
  if (upper.size() < 4) return false;
  const std::string stem = upper.substr(0, 3);
  if (stem != "COM" && stem != "LPT") return false;
  const std::string digit = upper.substr(3);
  return (digit.size() == 1 && digit[0] >= '0' && digit[0] <= '9') ||
         digit == "\xC2\xB9" || digit == "\xC2\xB2" || digit == "\xC2\xB3";
}

std::string SafePart(
    const std::string& name,
    const std::function<bool(const std::string& character)>& kept) {
  std::string out;
  for (size_t i = 0; i < name.size();) {
    const size_t length = Utf8CharLength(name, i);
    if (length == 0) {
      out += Escaped(name.substr(i, 1));
      ++i;
      continue;
    }
    const std::string character = name.substr(i, length);
    if (length == 1 ? PlainAscii(name[i]) : kept(character)) {
      out += character;
    } else {
      out += Escaped(character);
    }
    i += length;
  }
  if (ReservedDeviceName(out)) out = Escaped(out.substr(0, 1)) + out.substr(1);
  return out;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// A part of a file name with its escapes undone; false when an escape is
// cut short.
bool Unescaped(const std::string& part, std::string* name) {
  name->clear();
  for (size_t i = 0; i < part.size(); ++i) {
    if (part[i] != '%') {
      *name += part[i];
      continue;
    }
    if (i + 2 >= part.size()) return false;
    const int high = HexDigit(part[i + 1]);
    const int low = HexDigit(part[i + 2]);
    if (high < 0 || low < 0) return false;
    *name += static_cast<char>(high * 16 + low);
    i += 2;
  }
  return true;
}

}  // namespace

std::string RecordFileName(
    const std::string& computer, const std::string& user,
    const std::function<bool(const std::string& character)>& kept) {
  if (computer.empty() || user.empty()) return "";
  const std::string computer_part = SafePart(computer, kept);
  const std::string user_part = SafePart(user, kept);
  if (computer_part.size() > kMaxNamePartBytes ||
      user_part.size() > kMaxNamePartBytes) {
    return "";
  }
  return computer_part + "@" + user_part + kRecordExtension;
}

bool ParseRecordFileName(const std::string& file_name, std::string* computer,
                         std::string* user) {
  const size_t extension = std::string(kRecordExtension).size();
  if (file_name.size() <= extension ||
      AsciiUpper(file_name.substr(file_name.size() - extension)) !=
          AsciiUpper(kRecordExtension)) {
    return false;
  }
  const std::string stem = file_name.substr(0, file_name.size() - extension);
  const size_t at = stem.find('@');
  return at != std::string::npos &&
         stem.find('@', at + 1) == std::string::npos &&
         Unescaped(stem.substr(0, at), computer) &&
         Unescaped(stem.substr(at + 1), user);
}

bool RecordFileNameFits(const std::string& file_name,
                        const std::string& computer, const std::string& user) {
  std::string named_computer, named_user;
  return ParseRecordFileName(file_name, &named_computer, &named_user) &&
         AsciiUpper(named_computer) == AsciiUpper(computer) &&
         AsciiUpper(named_user) == AsciiUpper(user);
}

bool IsRecordWorkingFile(const std::string& file_name) {
  for (const char* working :
       {kRecordWorkingSuffix, kEarlierRecordWorkingSuffix}) {
    const std::string suffix = std::string(kRecordExtension) + working;
    if (file_name.size() > suffix.size() &&
        AsciiUpper(file_name.substr(file_name.size() - suffix.size())) ==
            AsciiUpper(suffix)) {
      return true;
    }
  }
  return false;
}

}  // namespace zelmora
