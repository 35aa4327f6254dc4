// The program's own failure numbers, one table: each means one thing
// wherever it is shown (the failure report and the start record's
// "Error N: ...", `status`, `fleet`, the administrator's tool), beside the
// numbers the program passes on from Windows and from the database engine.
//
// They lie where nobody else's do: Windows leaves bit 29 of an error code
// to applications (no system error code has it set), the error codes of
// Windows, Jet, DAO and Access are all below 65,536, and an HRESULT that
// reports a failure has bit 31 set. Ours are 600,000,000 and up (bit 29
// set, bits 30 and 31 clear), a hundred for each concern.
#pragma once

#include <cstddef>

namespace zelmora {

// The values the program is given: the installation's and the
// request's settings, masked values, registry key paths.
inline constexpr long kMaskedValueInvalid = 600000101;
inline constexpr long kInstallationSettingInvalid = 600000102;
inline constexpr long kInstallationDamaged = 600000103;
inline constexpr long kNotConfigured = 600000104;
inline constexpr long kRequestSettingInvalid = 600000105;
inline constexpr long kKeyPathInvalid = 600000106;
// The update of the local copy (launcher/local_copy_update.h,
// launcher/update_digest.h).
inline constexpr long kCopyFailed = 600000201;
inline constexpr long kCopyIncomplete = 600000202;
inline constexpr long kCopyWrongVersion = 600000203;
inline constexpr long kNetworkCopyChanged = 600000204;
inline constexpr long kCopyDiffers = 600000205;
inline constexpr long kDigestFileDamaged = 600000206;
inline constexpr long kNoDigestEntry = 600000207;
// The administrator's tool.
inline constexpr long kRefused = 600000301;

struct OwnFailureEntry {
  long number;
  const char* text;  // what it means, in a few words
};
// Every own number with its text.
extern const OwnFailureEntry kOwnFailures[];
extern const size_t kOwnFailureCount;

// What an own number means; nullptr for a number that is not the
// program's own.
const char* OwnFailureText(long number);

}  // namespace zelmora
