/*
 * Turns a StartRecord into its text and back. FormatStartRecord passes free text through LineValue
 * and versions through VersionText, so each value fits on one line. ParseStartRecord checks the
 * size, the encoding, the first line and every name=value line, and only then converts fields into
 * a local StartRecord. It copies that record to the caller only after every check has passed. The
 * time helpers serve both directions, and ParseRecordTime refuses any time outside the ranges it
 * checks.
 */
#include "startrecord/start_record.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <map>
#include <vector>

#include "common/calendar.h"
#include "common/text.h"
#include "common/variant_text.h"

namespace zelmora {
namespace {

// Only this exact first line is accepted, so a file with any other number in it is refused whole
// rather than read loosely.
constexpr char kFirstLine[] = "zelmora start record 1";
constexpr char kByteOrderMark[] = "\xEF\xBB\xBF";

// Bounds of the values a record holds; the file stays well under
// kMaxStartRecordBytes.
constexpr size_t kMaxNameBytes = 256;
constexpr size_t kMaxShortBytes = 64;
constexpr size_t kMaxErrorBytes = 2048;

// One line's worth of `text`: malformed bytes become U+FFFD, control
// characters spaces, and the whole is cut to `max_bytes`.
std::string LineValue(const std::string& text, size_t max_bytes) {
  std::string clean;
  for (size_t i = 0; i < text.size();) {
    // A length of 0 marks a byte that starts no valid character here. Only that one byte is
    // replaced before scanning resumes, so "\xFF" "x" becomes U+FFFD followed by "x".
    const size_t length = Utf8CharLength(text, i);
    if (length == 0) {
      clean += "\xEF\xBF\xBD";
      ++i;
      continue;
    }
    const auto c = static_cast<unsigned char>(text[i]);
    // Only the lead byte is tested, so multi-byte characters are copied whole. CR, LF and tab each
    // become one space, which is what keeps every value on its own line.
    clean += c < 0x20 || c == 0x7F ? std::string(" ") : text.substr(i, length);
    i += length;
  }
  // The cut comes after cleaning, so each three-byte U+FFFD counts toward max_bytes.
  return Utf8Prefix(clean, max_bytes);
}

std::string VersionText(const std::optional<double>& version) {
  // An absent version, NaN or infinity is written as an empty value, which ParseVersion reads back
  // as absent.
  return version && std::isfinite(*version) ? DefaultNumberText(*version) : "";
}

// A number as DefaultNumberText writes it: "3", "-2.5", "1E+20".
bool ParseVersion(const std::string& text, std::optional<double>* version) {
  if (text.empty()) {
    version->reset();
    return true;
  }
  // The grammar is an optional minus, digits, an optional point with digits, and an optional
  // exponent. A leading plus, ".5", "3." and spaces are all refused.
  size_t i = text[0] == '-' ? 1 : 0;
  const auto digits = [&] {
    const size_t from = i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
    return i > from;
  };
  if (!digits()) return false;
  if (i < text.size() && text[i] == '.') {
    ++i;
    if (!digits()) return false;
  }
  if (i < text.size() && (text[i] == 'E' || text[i] == 'e')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    if (!digits()) return false;
  }
  if (i != text.size()) return false;
  double value = 0;
  const auto result =
      std::from_chars(text.data(), text.data() + text.size(), value);
  // Conversion runs only after the grammar check. A value such as "1E+999" passes the grammar but
  // fails here, so a parsed version is always finite.
  if (result.ec != std::errc() || !std::isfinite(value)) return false;
  *version = value;
  return true;
}

// No sign is allowed, so "-1" fails. Fifteen nines stay far below the uint64_t limit, so the
// running product cannot overflow. On a bad digit the digits before it are already in *value.
bool ParseCount(const std::string& text, uint64_t* value) {
  // Up to 15 digits: far beyond any start, and exact in a double.
  if (text.empty() || text.size() > 15) return false;
  *value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    *value = *value * 10 + static_cast<uint64_t>(c - '0');
  }
  return true;
}

// Splits `bytes` into lines; false when a line holds a character that no
// value may hold.
bool Lines(const std::string& bytes, std::vector<std::string>* lines) {
  // A final newline ends the last line without starting another, so a trailing CR LF adds no empty
  // line. A CR anywhere but the end of a line fails the control check, as do a tab and a NUL.
  size_t at = 0;
  while (at < bytes.size()) {
    size_t end = bytes.find('\n', at);
    if (end == std::string::npos) end = bytes.size();
    std::string line = bytes.substr(at, end - at);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    for (const char c : line) {
      const auto u = static_cast<unsigned char>(c);
      if (u < 0x20 || u == 0x7F) return false;
    }
    lines->push_back(line);
    at = end + 1;
  }
  return true;
}

}  // namespace

std::string RecordTimeText(const LocalTime& time) {
  const int offset = time.utc_offset_minutes;
  // Sign and magnitude are split so that -90 minutes prints as "-01:30" rather than with negative
  // fields.
  const int magnitude = offset < 0 ? -offset : offset;
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d %c%02d:%02d",
                time.year, time.month, time.day, time.hour, time.minute,
                time.second, offset < 0 ? '-' : '+', magnitude / 60,
                magnitude % 60);
  return text;
}

bool ParseRecordTime(const std::string& text, LocalTime* time) {
  // "YYYY-MM-DD HH:MM:SS +HH:MM"
  if (text.size() != 26 || text[4] != '-' || text[7] != '-' ||
      text[10] != ' ' || text[13] != ':' || text[16] != ':' ||
      text[19] != ' ' || (text[20] != '+' && text[20] != '-') ||
      text[23] != ':') {
    return false;
  }
  LocalTime parsed;
  int offset_hours = 0;
  int offset_minutes = 0;
  if (!ParseDigits(text, 0, 4, &parsed.year) ||
      !ParseDigits(text, 5, 2, &parsed.month) ||
      !ParseDigits(text, 8, 2, &parsed.day) ||
      !ParseDigits(text, 11, 2, &parsed.hour) ||
      !ParseDigits(text, 14, 2, &parsed.minute) ||
      !ParseDigits(text, 17, 2, &parsed.second) ||
      !ParseDigits(text, 21, 2, &offset_hours) ||
      !ParseDigits(text, 24, 2, &offset_minutes)) {
    return false;
  }
  // The day must fall within the month's length from DaysInMonth, so 2026-02-30 fails. Hours go up
  // to 23, and minutes and seconds up to 59. The offset may be at most 14:00 either way, so +14:30
  // fails.
  if (parsed.year < 1 || parsed.day < 1 ||
      parsed.day > DaysInMonth(parsed.year, parsed.month) || parsed.hour > 23 ||
      parsed.minute > 59 || parsed.second > 59 || offset_minutes > 59 ||
      offset_hours * 60 + offset_minutes > 14 * 60) {
    return false;
  }
  // The sign covers hours and minutes together, so "-07:30" becomes -450.
  parsed.utc_offset_minutes =
      (text[20] == '-' ? -1 : 1) * (offset_hours * 60 + offset_minutes);
  *time = parsed;
  return true;
}

std::string FormatStartRecord(const StartRecord& record) {
  // This array fixes the order of the lines. Every name is written even when its value is empty,
  // and the parser reads an empty optional value as absent.
  const std::pair<const char*, std::string> lines[] = {
      {"computer", LineValue(record.computer, kMaxNameBytes)},
      {"user", LineValue(record.user, kMaxNameBytes)},
      {"time", RecordTimeText(record.time)},
      {"launcher", LineValue(record.launcher_version, kMaxShortBytes)},
      {"local_before", VersionText(record.local_before)},
      {"local_after", VersionText(record.local_after)},
      {"network", VersionText(record.network)},
      {"outcome", StartOutcomeName(record.outcome)},
      {"error", LineValue(record.error, kMaxErrorBytes)},
      {"brn", LineValue(record.brn, kMaxNameBytes)},
      {"took_ms", std::to_string(record.took_ms)},
      {"offline_starts", std::to_string(record.offline_starts)},
      {"offline_last",
       record.offline_last ? RecordTimeText(*record.offline_last) : ""},
  };
  std::string text = std::string(kFirstLine) + "\r\n";
  for (const auto& [name, value] : lines) {
    text += std::string(name) + "=" + value + "\r\n";
  }
  return text;
}

bool ParseStartRecord(const std::string& bytes, StartRecord* record) {
  // The size is checked on the raw bytes, byte-order mark included, before anything is copied.
  if (bytes.size() > kMaxStartRecordBytes) return false;
  std::string text = bytes;
  // Position 0 is never past the end, so an empty or short input is safe to compare here.
  if (text.compare(0, 3, kByteOrderMark) == 0) text.erase(0, 3);
  if (!IsUtf8(text)) return false;
  std::vector<std::string> lines;
  if (!Lines(text, &lines) || lines.empty() || lines[0] != kFirstLine) {
    return false;
  }
  std::map<std::string, std::string> values;
  for (size_t n = 1; n < lines.size(); ++n) {
    const std::string& line = lines[n];
    if (line.empty()) continue;
    const size_t equals = line.find('=');
    // The value is everything after the first '=', so it may itself contain '='. Names must be
    // lowercase letters, digits or underscores.
    if (equals == std::string::npos || equals == 0) return false;
    const std::string name = line.substr(0, equals);
    for (const char c : name) {
      if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')) {
        return false;
      }
    }
    // A name given twice leaves the record's meaning open.
    if (!values.emplace(name, line.substr(equals + 1)).second) return false;
  }
  // A missing name reads as an empty string, so absent and empty look the same below. Unknown
  // names stay in the map unused.
  const auto value = [&](const char* name) {
    auto found = values.find(name);
    return found == values.end() ? std::string() : found->second;
  };
  StartRecord parsed;
  // Cut as the writer cuts them: a record from anyone's hands stays as
  // small as the launcher's own.
  parsed.computer = Utf8Prefix(value("computer"), kMaxNameBytes);
  parsed.user = Utf8Prefix(value("user"), kMaxNameBytes);
  parsed.launcher_version = Utf8Prefix(value("launcher"), kMaxShortBytes);
  parsed.error = Utf8Prefix(value("error"), kMaxErrorBytes);
  parsed.brn = Utf8Prefix(value("brn"), kMaxNameBytes);
  // Only computer and user must be non-empty, and they are tested after the cut. Time and outcome
  // must parse, while versions may be empty but not malformed.
  if (parsed.computer.empty() || parsed.user.empty() ||
      !ParseRecordTime(value("time"), &parsed.time) ||
      !StartOutcomeFromName(value("outcome"), &parsed.outcome) ||
      !ParseVersion(value("local_before"), &parsed.local_before) ||
      !ParseVersion(value("local_after"), &parsed.local_after) ||
      !ParseVersion(value("network"), &parsed.network)) {
    return false;
  }
  const std::string took = value("took_ms");
  // A missing took_ms leaves it at 0.
  if (!took.empty() && !ParseCount(took, &parsed.took_ms)) return false;
  // Records of launchers before these lines carry neither.
  const std::string offline = value("offline_starts");
  if (!offline.empty() && !ParseCount(offline, &parsed.offline_starts)) {
    return false;
  }
  const std::string last = value("offline_last");
  if (!last.empty()) {
    LocalTime time;
    if (!ParseRecordTime(last, &time)) return false;
    parsed.offline_last = time;
  }
  *record = parsed;
  return true;
}

}  // namespace zelmora
