#include "common/failure_numbers.h"

namespace zelmora {

const OwnFailureEntry kOwnFailures[] = {
    {kMaskedValueInvalid, "a masked value or its key is not valid"},
    {kInstallationSettingInvalid, "an installation setting breaks its rule"},
    {kInstallationDamaged, "the launcher's installation is damaged"},
    {kNotConfigured, "the launcher is not configured yet"},
    {kRequestSettingInvalid,
     "a request code's setting or date is out of range"},
    {kKeyPathInvalid, "a registry key path is not valid"},
    {kCopyFailed, "the shell's copy of the new version failed"},
    {kCopyIncomplete, "the copy of the new version is missing or incomplete"},
    {kCopyWrongVersion,
     "the copy of the new version does not hold the expected version"},
    {kNetworkCopyChanged, "the network copy changed while it was fetched"},
    {kCopyDiffers,
     "the copy differs from the published master, or its check did not "
     "finish"},
    {kDigestFileDamaged,
     "the digest file beside the network copy reads as damaged"},
    {kNoDigestEntry, "the digest file names no entry for the network copy"},
    {kRefused, "zelmora-admin refused what it was asked (the line says why)"},
};
const size_t kOwnFailureCount = sizeof kOwnFailures / sizeof kOwnFailures[0];

const char* OwnFailureText(long number) {
  for (const OwnFailureEntry& entry : kOwnFailures) {
    if (entry.number == number) return entry.text;
  }
  return nullptr;
}

}  // namespace zelmora
