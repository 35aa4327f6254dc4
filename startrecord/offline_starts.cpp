#include "startrecord/offline_starts.h"

#include "startrecord/start_record.h"

namespace zelmora {
namespace {

constexpr char kFirstLine[] = "zelmora offline starts 1\r\n";
constexpr char kCount[] = "count=";
constexpr char kLast[] = "\r\nlast=";

}  // namespace

std::string FormatOfflineStarts(const OfflineStarts& starts) {
  return std::string(kFirstLine) + kCount + std::to_string(starts.count) +
         kLast + (starts.last ? RecordTimeText(*starts.last) : "") + "\r\n";
}

OfflineStarts ParseOfflineStarts(const std::string& bytes) {
  const std::string head = std::string(kFirstLine) + kCount;
  const size_t last_at = bytes.find(kLast);
  if (bytes.compare(0, head.size(), head) != 0 ||
      last_at == std::string::npos || bytes.size() < 2 ||
      bytes.compare(bytes.size() - 2, 2, "\r\n") != 0) {
    return {};
  }
  const std::string count = bytes.substr(head.size(), last_at - head.size());
  const size_t time_at = last_at + sizeof kLast - 1;
  const std::string time = bytes.substr(time_at, bytes.size() - 2 - time_at);
  OfflineStarts starts;
  if (count.empty() || count.size() > 9) return {};
  for (const char c : count) {
    if (c < '0' || c > '9') return {};
    starts.count = starts.count * 10 + static_cast<uint64_t>(c - '0');
  }
  LocalTime parsed;
  if (time.empty() || !ParseRecordTime(time, &parsed)) return {};
  starts.last = parsed;
  return starts;
}

}  // namespace zelmora
