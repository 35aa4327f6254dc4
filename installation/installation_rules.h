// The rules every installation setting keeps, wherever it is given: as a
// CMake setting (cmake/settings.cmake holds the same rules in CMake's
// language, tests/settings/bad_settings.txt the cases both must refuse), as
// an option of `zelmora-admin configure`, or inside a program's block. The
// site's master path and branch are given to `configure` only.
#pragma once

#include <string>

namespace zelmora {

enum class Setting {
  kMaskKey,
  kMaskFiller,
  kShiftMultiple,
  kMaskedWorkgroup,
  kMaskedUser,
  kMaskedPassword,
  kMaskedExtra,
  kShiftedExtra1,
  kShiftedExtra2,
  kHeaderTail,
  kRequestAddend,
  kRequestPrefix,
  kRequestFraction,
  kRequestWidth,
  kMasterPath,
  kBranch,
};

// Limits that keep a site's values inside the block every program carries.
constexpr long kMaxMaskFiller = 64;
constexpr size_t kMaxMaskedDigits = 512;
constexpr size_t kHeaderTailDigits = 152;
// UTF-8 bytes; with the longest masked values both still fit the block.
constexpr size_t kMaxMasterPathBytes = 259;
constexpr size_t kMaxBranchBytes = 64;

// "ZELMORA_MASK_KEY" and so on: the CMake setting, also the block's name.
const char* SettingName(Setting setting);
// The option of `configure` that gives the setting ("--key"); for the
// masked workgroup, user and password, the option whose plain text they
// hold ("--workgroup-file", "--user"), and "the password" for the last.
const char* SettingOption(Setting setting);
// False when `name` is no setting's name.
bool SettingNamed(const std::string& name, Setting* setting);

// The rule `text` breaks, or "" when it keeps them all. Masked values must
// be at least twice `filler` digits long.
std::string BrokenRule(Setting setting, const std::string& text,
                       long filler = 0);

// One line that names the setting and the rule, never the value:
// "installation setting --key (ZELMORA_MASK_KEY) is invalid: ...".
std::string SettingError(Setting setting, const std::string& rule);

}  // namespace zelmora
