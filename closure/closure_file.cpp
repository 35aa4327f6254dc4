#include "closure/closure_file.h"

#include <cstdio>
#include <tuple>

#include "common/calendar.h"
#include "common/text.h"
#include "common/whole_file.h"

namespace zelmora {
namespace {

constexpr char kFirstLine[] = "zelmora closure 1";
constexpr char kByteOrderMark[] = "\xEF\xBB\xBF";

bool ControlCharacter(char c, bool line_breaks_allowed) {
  const auto u = static_cast<unsigned char>(c);
  if (line_breaks_allowed && (c == '\r' || c == '\n' || c == '\t')) {
    return false;
  }
  return u < 0x20 || u == 0x7F;
}

// Line breaks of any kind become CR LF; trailing ones and trailing spaces
// go.
std::string NormalLines(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') {
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
      out += "\r\n";
    } else if (text[i] == '\n') {
      out += "\r\n";
    } else {
      out += text[i];
    }
  }
  while (!out.empty() && (out.back() == '\r' || out.back() == '\n' ||
                          out.back() == ' ' || out.back() == '\t')) {
    out.pop_back();
  }
  return out;
}

bool Blank(const std::string& text) {
  return text.find_first_not_of(" \t\r\n") == std::string::npos;
}

}  // namespace

bool ParseClosureUntil(const std::string& text, ClosureUntil* until) {
  if (text.size() != 16 || text[4] != '-' || text[7] != '-' ||
      text[10] != ' ' || text[13] != ':') {
    return false;
  }
  ClosureUntil parsed;
  if (!ParseDigits(text, 0, 4, &parsed.year) ||
      !ParseDigits(text, 5, 2, &parsed.month) ||
      !ParseDigits(text, 8, 2, &parsed.day) ||
      !ParseDigits(text, 11, 2, &parsed.hour) ||
      !ParseDigits(text, 14, 2, &parsed.minute)) {
    return false;
  }
  if (parsed.year < 1 || parsed.day < 1 ||
      parsed.day > DaysInMonth(parsed.year, parsed.month) || parsed.hour > 23 ||
      parsed.minute > 59) {
    return false;
  }
  *until = parsed;
  return true;
}

std::string ClosureUntilText(const ClosureUntil& until) {
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d", until.year,
                until.month, until.day, until.hour, until.minute);
  return text;
}

bool ClosureExpired(const Closure& closure, const LocalTime& now) {
  if (!closure.has_until) return false;
  const ClosureUntil& until = closure.until;
  return std::make_tuple(now.year, now.month, now.day, now.hour, now.minute) >=
         std::make_tuple(until.year, until.month, until.day, until.hour,
                         until.minute);
}

std::string ClosureMessageProblem(const std::string& message) {
  if (!IsUtf8(message)) return "the message is not UTF-8 text";
  if (Blank(message)) return "the message is empty";
  // Measured as it is written, line feeds made CR LF: what is accepted
  // reads back whole.
  if (NormalLines(message).size() > kMaxClosureMessageBytes) {
    return "the message is longer than " +
           std::to_string(kMaxClosureMessageBytes) +
           " bytes as written (each line break takes two)";
  }
  for (const char c : message) {
    if (ControlCharacter(c, true)) {
      return "the message holds control characters";
    }
  }
  return "";
}

std::string FormatClosure(const Closure& closure) {
  std::string text = std::string(kFirstLine) + "\r\n";
  if (closure.has_until) {
    text += "until=" + ClosureUntilText(closure.until) + "\r\n";
  }
  return text + "\r\n" + NormalLines(closure.message) + "\r\n";
}

bool ParseClosure(const std::string& bytes, Closure* closure) {
  if (bytes.size() > kMaxClosureBytes) return false;
  std::string text = bytes;
  if (text.compare(0, 3, kByteOrderMark) == 0) text.erase(0, 3);
  if (!IsUtf8(text)) return false;
  for (const char c : text) {
    if (ControlCharacter(c, true)) return false;
  }
  Closure parsed;
  bool first = true;
  bool until_seen = false;
  size_t at = 0;
  for (;;) {
    if (at >= text.size()) return false;  // no message
    size_t end = text.find('\n', at);
    if (end == std::string::npos) return false;
    std::string line = text.substr(at, end - at);
    at = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (first) {
      if (line != kFirstLine) return false;
      first = false;
      continue;
    }
    if (line.empty()) break;  // the message follows
    const size_t equals = line.find('=');
    if (equals == std::string::npos || equals == 0) return false;
    const std::string name = line.substr(0, equals);
    if (name == "until") {
      if (until_seen ||
          !ParseClosureUntil(line.substr(equals + 1), &parsed.until)) {
        return false;
      }
      until_seen = parsed.has_until = true;
    }
  }
  // Only a message `close` would take: rewritten, the closure still fits.
  parsed.message = NormalLines(text.substr(at));
  if (!ClosureMessageProblem(parsed.message).empty()) return false;
  *closure = parsed;
  return true;
}

ClosureRead ReadClosureFile(Platform& platform, const std::string& path) {
  ClosureRead read;
  uint32_t attributes = 0;
  const uint32_t looked = platform.files().GetAttributes(path, &attributes);
  // Denied, in use, damaged on the disk or a link that leads nowhere: the
  // entry is there, whatever keeps it from being read.
  if (looked != 0 && looked != kErrorAccessDenied &&
      looked != kErrorSharingViolation && looked != kErrorLockViolation &&
      looked != kErrorIoDevice && looked != kErrorLinkLoop &&
      looked != kErrorNotAFile) {
    return read;
  }
  read.state = ClosureRead::State::kUnreadable;
  read.error = looked;
  if (looked != 0) return read;
  if (attributes & kAttrDirectory) {
    read.error = kErrorAccessDenied;
    return read;
  }
  std::string bytes;
  read.error = ReadWholeFile(platform, path, kMaxClosureBytes, &bytes);
  if (read.error == kErrorFileNotFound) {
    // Removed between the look and the read: opened meanwhile.
    return ClosureRead{};
  }
  if (read.error == 0 && ParseClosure(bytes, &read.closure)) {
    read.state = ClosureRead::State::kReadable;
  }
  return read;
}

uint32_t WriteClosureFile(Platform& platform, const std::string& path,
                          const Closure& closure) {
  return ReplaceWholeFile(platform, path, FormatClosure(closure),
                          kClosureWorkingSuffix, true);
}

}  // namespace zelmora
