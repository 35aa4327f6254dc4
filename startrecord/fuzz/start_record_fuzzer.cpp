// Feeds arbitrary bytes to the start record's reader, as `fleet` reads a
// file from the share. Besides the sanitizers' findings, a record that
// breaks the reader's promises stops the run: what reads as a record writes
// back as one that reads the same, and its names make a file name that
// stays in the folder and gives the names back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "common/calendar.h"
#include "common/text.h"
#include "startrecord/record_file_name.h"
#include "startrecord/start_record.h"

namespace {

using zelmora::StartRecord;

void Require(bool condition) {
  if (!condition) std::abort();
}

bool KeptByCp1256(const std::string& character) {
  bool exact = false;
  zelmora::Utf8ToCp1256(character, &exact);
  return exact;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Undoes the escaping; false when `part` is not something it makes.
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

void CheckFileName(const std::string& computer, const std::string& user) {
  const std::string name =
      zelmora::RecordFileName(computer, user, KeptByCp1256);
  if (name.empty()) return;
  const std::string extension = zelmora::kRecordExtension;
  Require(name.size() > extension.size() &&
          name.compare(name.size() - extension.size(), extension.size(),
                       extension) == 0);
  const std::string stem = name.substr(0, name.size() - extension.size());
  for (const char c : stem) {
    const auto u = static_cast<unsigned char>(c);
    Require(u >= 0x20 && u != 0x7F);
    Require(std::string("\\/:*?\"<>|. ").find(c) == std::string::npos);
  }
  const size_t at = stem.find('@');
  Require(at != std::string::npos &&
          stem.find('@', at + 1) == std::string::npos);
  std::string back;
  Require(Unescaped(stem.substr(0, at), &back) && back == computer);
  Require(Unescaped(stem.substr(at + 1), &back) && back == user);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  StartRecord record;
  if (zelmora::ParseStartRecord(input, &record)) {
    Require(input.size() <= zelmora::kMaxStartRecordBytes);
    Require(!record.computer.empty() && !record.user.empty());
    Require(zelmora::IsUtf8(record.computer) && zelmora::IsUtf8(record.user) &&
            zelmora::IsUtf8(record.error));
    const std::string text = zelmora::FormatStartRecord(record);
    StartRecord again;
    Require(zelmora::ParseStartRecord(text, &again));
    Require(zelmora::FormatStartRecord(again) == text);
    Require(
        again.outcome == record.outcome && again.took_ms == record.took_ms &&
        zelmora::UtcSeconds(again.time) == zelmora::UtcSeconds(record.time) &&
        again.local_after.has_value() == record.local_after.has_value());
    CheckFileName(record.computer, record.user);
  }
  // Names straight from the bytes, malformed UTF-8 included.
  const size_t middle = input.find('\n');
  if (middle != std::string::npos && input.size() < 512) {
    CheckFileName(input.substr(0, middle), input.substr(middle + 1));
  }
  return 0;
}
