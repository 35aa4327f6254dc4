#include "installation/installation_rules.h"

#include "common/text.h"

namespace zelmora {
namespace {

struct SettingInfo {
  Setting setting;
  const char* name;
  const char* option;
};

constexpr SettingInfo kSettings[] = {
    {Setting::kMaskKey, "ZELMORA_MASK_KEY", "--key"},
    {Setting::kMaskFiller, "ZELMORA_MASK_FILLER", "--filler"},
    {Setting::kShiftMultiple, "ZELMORA_SHIFT_MULTIPLE", "--shift-multiple"},
    {Setting::kMaskedWorkgroup, "ZELMORA_MASKED_WORKGROUP", "--workgroup-file"},
    {Setting::kMaskedUser, "ZELMORA_MASKED_USER", "--user"},
    {Setting::kMaskedPassword, "ZELMORA_MASKED_PASSWORD", "the password"},
    {Setting::kMaskedExtra, "ZELMORA_MASKED_EXTRA", "--extra"},
    {Setting::kShiftedExtra1, "ZELMORA_SHIFTED_EXTRA1", "--shifted-extra1"},
    {Setting::kShiftedExtra2, "ZELMORA_SHIFTED_EXTRA2", "--shifted-extra2"},
    {Setting::kHeaderTail, "ZELMORA_HEADER_TAIL", "--workgroup-file"},
    {Setting::kRequestAddend, "ZELMORA_REQUEST_ADDEND", "--request-addend"},
    {Setting::kRequestPrefix, "ZELMORA_REQUEST_PREFIX", "--request-prefix"},
    {Setting::kRequestFraction, "ZELMORA_REQUEST_FRACTION",
     "--request-fraction"},
    {Setting::kRequestWidth, "ZELMORA_REQUEST_WIDTH", "--request-width"},
    {Setting::kMasterPath, "ZELMORA_MASTER_PATH", "--master"},
    {Setting::kBranch, "ZELMORA_BRANCH", "--branch"},
};

const SettingInfo& Info(Setting setting) {
  for (const SettingInfo& info : kSettings) {
    if (info.setting == setting) return info;
  }
  return kSettings[0];
}

bool AllOf(const std::string& text, bool (*keep)(char)) {
  for (char c : text) {
    if (!keep(c)) return false;
  }
  return true;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsUpperHex(char c) { return IsDigit(c) || (c >= 'A' && c <= 'F'); }
bool IsHex(char c) { return IsUpperHex(c) || (c >= 'a' && c <= 'f'); }

bool IsWholeNumber(const std::string& text) {
  return !text.empty() && AllOf(text, IsDigit);
}

// A whole number of at most `max_digits` digits without leading zeros,
// the one way CMake's rules and the block write it.
bool IsPlainNumber(const std::string& text, size_t max_digits) {
  return IsWholeNumber(text) && text.size() <= max_digits &&
         (text.size() == 1 || text[0] != '0');
}

// Decimal digits, few enough to be taken without overflow.
long SmallNumber(const std::string& text) {
  long value = 0;
  for (char c : text) value = value * 10 + (c - '0');
  return value;
}

// Upper-case hexadecimal pairs; masked values also end in filler pairs.
std::string HexRule(const std::string& text, long min_digits,
                    bool allow_empty) {
  if (text.empty() && allow_empty) return "";
  if (!AllOf(text, IsUpperHex)) {
    return "must be upper-case hexadecimal digits (0-9, A-F)";
  }
  if (text.size() % 2 != 0) {
    return "must have an even number of hexadecimal digits";
  }
  if (static_cast<long>(text.size()) < min_digits) {
    return "must have at least " + std::to_string(min_digits) +
           " hexadecimal digits (2 x ZELMORA_MASK_FILLER)";
  }
  if (text.size() > kMaxMaskedDigits) {
    return "must have at most " + std::to_string(kMaxMaskedDigits) +
           " hexadecimal digits (" + std::to_string(kMaxMaskedDigits / 2) +
           " characters with the filler)";
  }
  return "";
}

std::string FractionRule(const std::string& text) {
  const size_t point = text.find('.');
  const std::string whole = text.substr(0, point);
  const std::string part =
      point == std::string::npos ? "1" : text.substr(point + 1);
  if (!IsWholeNumber(whole) || !IsWholeNumber(part)) {
    return "must be a decimal text such as 0.625";
  }
  std::string digits = whole + (point == std::string::npos ? "" : part);
  if (digits.size() > 9) return "must have at most 9 digits";
  if (digits.find_first_not_of('0') == std::string::npos) {
    return "must not be zero (the code would be the same every day)";
  }
  return "";
}

// Texts the launcher writes into the registry as they are: one line of
// characters, no control characters.
std::string TextRule(const std::string& text, size_t max_bytes) {
  if (!IsUtf8(text)) return "must be text in UTF-8";
  for (unsigned char c : text) {
    if (c < 0x20 || c == 0x7F) return "must not hold control characters";
  }
  if (text.size() > max_bytes) {
    return "must have at most " + std::to_string(max_bytes) + " bytes in UTF-8";
  }
  return "";
}

// The value "pat" holds: the full path of the network copy, as the
// workstations reach it.
std::string MasterPathRule(const std::string& text) {
  if (text.empty()) return "must not be empty";
  const std::string rule = TextRule(text, kMaxMasterPathBytes);
  if (!rule.empty()) return rule;
  if (text.find_first_of("\"<>|*?/") != std::string::npos) {
    return "must not hold any of \" < > | * ? / (a Windows path uses \\)";
  }
  const size_t last = text.find_last_of('\\');
  if (last == std::string::npos || last + 1 == text.size()) {
    return "must be the full path of the network copy, such as "
           "\\\\SERVER\\zelmora\\zelmora.mde";
  }
  return "";
}

}  // namespace

const char* SettingName(Setting setting) { return Info(setting).name; }

const char* SettingOption(Setting setting) { return Info(setting).option; }

bool SettingNamed(const std::string& name, Setting* setting) {
  for (const SettingInfo& info : kSettings) {
    if (name == info.name) {
      *setting = info.setting;
      return true;
    }
  }
  return false;
}

std::string BrokenRule(Setting setting, const std::string& text, long filler) {
  switch (setting) {
    case Setting::kMaskKey:
      return text.size() == 4 && AllOf(text, IsDigit)
                 ? ""
                 : "must be exactly 4 decimal digits";
    case Setting::kMaskFiller:
      return IsPlainNumber(text, 2) && SmallNumber(text) <= kMaxMaskFiller
                 ? ""
                 : "must be a whole number from 0 to 64";
    case Setting::kShiftMultiple: {
      const bool negative = !text.empty() && text[0] == '-';
      const std::string digits = negative ? text.substr(1) : text;
      return IsPlainNumber(digits, 9) && !(negative && digits == "0")
                 ? ""
                 : "must be a whole number of at most 9 digits, without "
                   "leading zeros";
    }
    case Setting::kMaskedWorkgroup:
    case Setting::kMaskedUser:
    case Setting::kMaskedPassword:
      return HexRule(text, 2 * filler, false);
    case Setting::kMaskedExtra:
      return HexRule(text, 2 * filler, true);
    case Setting::kShiftedExtra1:
    case Setting::kShiftedExtra2:
      return HexRule(text, 0, true);
    case Setting::kHeaderTail:
      if (text.empty() || !AllOf(text, IsHex)) {
        return "must be hexadecimal digits (0-9, A-F)";
      }
      return text.size() == kHeaderTailDigits
                 ? ""
                 : "must be exactly 152 hexadecimal digits (76 bytes)";
    case Setting::kRequestAddend:
      if (!IsPlainNumber(text, text.size())) {
        return "must be a whole number from 0 to 999999, without leading "
               "zeros";
      }
      return text.size() <= 6 ? "" : "must be a whole number from 0 to 999999";
    case Setting::kRequestPrefix:
      return text.size() == 1 && text[0] >= '1' && text[0] <= '8'
                 ? ""
                 : "must be a whole number from 1 to 8";
    case Setting::kRequestFraction:
      return FractionRule(text);
    case Setting::kRequestWidth:
      return IsPlainNumber(text, 2) && SmallNumber(text) <= 16
                 ? ""
                 : "must be a whole number from 0 to 16";
    case Setting::kMasterPath:
      return MasterPathRule(text);
    case Setting::kBranch:
      return TextRule(text, kMaxBranchBytes);
  }
  return "";
}

std::string SettingError(Setting setting, const std::string& rule) {
  const SettingInfo& info = Info(setting);
  return std::string("installation setting ") + info.option + " (" + info.name +
         ") is invalid: " + rule;
}

}  // namespace zelmora
