#include "startrecord/record_error.h"

#include <cstdlib>
#include <vector>

#include "common/failure_numbers.h"
#include "common/strict.h"

namespace zelmora {
namespace {

// The last release that numbered the program's own failures as others'.
const std::vector<long> kOldNumbering = {1, 0, 0};

// The failures those launchers could leave in a record with the number 5:
// the ones of the start's strict steps, by their description.
const struct {
  const char* description;
  long now;
} kOldFives[] = {
    {"the workgroup header setting has the wrong length",
     kInstallationSettingInvalid},
    {"the launcher's installation is damaged", kInstallationDamaged},
    {"the launcher is not configured yet", kNotConfigured},
    {"mask key is empty", kMaskedValueInvalid},
    {"masked value has an odd number of hexadecimal digits",
     kMaskedValueInvalid},
    {"masked value holds a character that is not a hexadecimal digit",
     kMaskedValueInvalid},
    {"masked value is shorter than its filler characters", kMaskedValueInvalid},
};

// "1.0.0" and the like, each part a number; false for anything else.
bool ParseVersion(const std::string& text, std::vector<long>* parts) {
  size_t at = 0;
  while (at <= text.size()) {
    size_t end = text.find('.', at);
    if (end == std::string::npos) end = text.size();
    if (end == at || end - at > 6) return false;
    for (size_t i = at; i < end; ++i) {
      if (text[i] < '0' || text[i] > '9') return false;
    }
    parts->push_back(
        std::strtol(text.substr(at, end - at).c_str(), nullptr, 10));
    at = end + 1;
  }
  return true;
}

bool NumberedTheOldWay(const std::string& launcher_version) {
  std::vector<long> version;
  return ParseVersion(launcher_version, &version) && version <= kOldNumbering;
}

}  // namespace

std::string RecordErrorNow(const StartRecord& record) {
  if (!NumberedTheOldWay(record.launcher_version)) return record.error;
  for (const auto& old : kOldFives) {
    if (record.error == FailureText(5, old.description)) {
      return FailureText(old.now, old.description);
    }
  }
  return record.error;
}

}  // namespace zelmora
