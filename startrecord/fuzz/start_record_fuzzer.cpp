// Feeds arbitrary bytes to the start record's reader, as `fleet` reads a
// file from the share. Besides the sanitizers' findings, a record that
// breaks the reader's promises stops the run: what reads as a record writes
// back as one that reads the same, its values are no longer than the
// writer makes them, and its names make a file name that stays in the
// folder and gives the names back.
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
  std::string computer_back, user_back;
  Require(zelmora::ParseRecordFileName(name, &computer_back, &user_back) &&
          computer_back == computer && user_back == user);
  Require(zelmora::RecordFileNameFits(name, computer, user));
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
    // Cut as the writer cuts them, whatever the file held.
    Require(record.computer.size() <= 256 && record.user.size() <= 256 &&
            record.error.size() <= 2048 && record.brn.size() <= 256);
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
