#include "installation/installation_block.h"

#include "common/failure.h"
#include "common/failure_numbers.h"
#include "common/sha256.h"
#include "common/text.h"
#include "installation/installation_rules.h"

namespace zelmora {
namespace {

constexpr char kVersionName[] = "ZELMORA_BLOCK_VERSION";
constexpr char kVersion[] = "1";
// The version whose site carries its master path.
constexpr char kVersionWithMaster[] = "2";
constexpr char kConfiguredName[] = "ZELMORA_INSTALLATION";

// The marker is kept here backwards: spelled forwards, this reader would be
// a second place in the program holding it, and `configure` must find
// exactly one.
std::string Marker() {
  static const char kReversed[] = "w8tR4mL9vX2kQ7:ATAD-ETIS:AROMLEZ";
  std::string marker;
  for (size_t i = sizeof kReversed - 1; i > 0; --i) marker += kReversed[i - 1];
  return marker;
}

struct Line {
  std::string name;
  std::string value;
};

// The settings in the block's order: the release's first, then the site's.
constexpr Setting kReleaseSettings[] = {
    Setting::kRequestAddend, Setting::kRequestPrefix, Setting::kRequestFraction,
    Setting::kRequestWidth, Setting::kShiftMultiple};
constexpr Setting kSiteSettings[] = {
    Setting::kMaskKey,         Setting::kMaskFiller,
    Setting::kMaskedWorkgroup, Setting::kMaskedUser,
    Setting::kMaskedPassword,  Setting::kMaskedExtra,
    Setting::kShiftedExtra1,   Setting::kShiftedExtra2,
    Setting::kHeaderTail};
constexpr Setting kMasterSettings[] = {Setting::kMasterPath, Setting::kBranch};

bool CarriesMaster(const InstallationBlock& block) {
  return block.configured && !block.site.master_path.empty();
}

std::string ValueOf(const InstallationBlock& block, Setting setting) {
  const SiteValues& site = block.site;
  switch (setting) {
    case Setting::kRequestAddend:
      return std::to_string(block.request.addend);
    case Setting::kRequestPrefix:
      return std::to_string(block.request.prefix_length);
    case Setting::kRequestFraction:
      return block.request.fraction;
    case Setting::kRequestWidth:
      return std::to_string(block.request.width);
    case Setting::kShiftMultiple:
      return std::to_string(block.shift_multiple);
    case Setting::kMaskKey:
      return site.key;
    case Setting::kMaskFiller:
      return std::to_string(site.filler);
    case Setting::kMaskedWorkgroup:
      return site.masked_workgroup;
    case Setting::kMaskedUser:
      return site.masked_user;
    case Setting::kMaskedPassword:
      return site.masked_password;
    case Setting::kMaskedExtra:
      return site.masked_extra;
    case Setting::kShiftedExtra1:
      return site.shifted_extra1;
    case Setting::kShiftedExtra2:
      return site.shifted_extra2;
    case Setting::kHeaderTail:
      return AsciiUpper(site.header_tail);
    case Setting::kMasterPath:
      return site.master_path;
    case Setting::kBranch:
      return site.branch;
  }
  return "";
}

// Takes a value that keeps its rule.
void Store(InstallationBlock* block, Setting setting,
           const std::string& value) {
  SiteValues& site = block->site;
  switch (setting) {
    case Setting::kRequestAddend:
      block->request.addend = std::stol(value);
      break;
    case Setting::kRequestPrefix:
      block->request.prefix_length = std::stoi(value);
      break;
    case Setting::kRequestFraction:
      block->request.fraction = value;
      break;
    case Setting::kRequestWidth:
      block->request.width = std::stoi(value);
      break;
    case Setting::kShiftMultiple:
      block->shift_multiple = std::stoi(value);
      break;
    case Setting::kMaskKey:
      site.key = value;
      break;
    case Setting::kMaskFiller:
      site.filler = std::stoi(value);
      break;
    case Setting::kMaskedWorkgroup:
      site.masked_workgroup = value;
      break;
    case Setting::kMaskedUser:
      site.masked_user = value;
      break;
    case Setting::kMaskedPassword:
      site.masked_password = value;
      break;
    case Setting::kMaskedExtra:
      site.masked_extra = value;
      break;
    case Setting::kShiftedExtra1:
      site.shifted_extra1 = value;
      break;
    case Setting::kShiftedExtra2:
      site.shifted_extra2 = value;
      break;
    case Setting::kHeaderTail:
      site.header_tail = value;
      break;
    case Setting::kMasterPath:
      site.master_path = value;
      break;
    case Setting::kBranch:
      site.branch = value;
      break;
  }
}

BlockReading Damaged(const std::string& problem) {
  BlockReading reading;
  reading.state = BlockState::kDamaged;
  reading.problem = problem;
  return reading;
}

bool StartsWith(std::string_view text, std::string_view start) {
  return text.substr(0, start.size()) == start;
}

// Reads the line at `*at` (without its line break) and moves past it;
// false when no line break comes before `end`.
bool NextLine(std::string_view block, size_t end, size_t* at,
              std::string_view* line) {
  const size_t line_end = block.find('\n', *at);
  if (line_end == std::string_view::npos || line_end >= end) return false;
  *line = block.substr(*at, line_end - *at);
  *at = line_end + 1;
  return true;
}

bool IsDigits(std::string_view text) {
  if (text.empty() || text.size() > 4) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

}  // namespace

std::vector<size_t> FindInstallationBlocks(std::string_view program) {
  const std::string marker = Marker();
  std::vector<size_t> found;
  for (size_t at = program.find(marker); at != std::string_view::npos;
       at = program.find(marker, at + 1)) {
    found.push_back(at);
  }
  return found;
}

bool ProgramReadsMasterPath(std::string_view program, size_t block_offset) {
  // The name lies in the code of every program that reads it; a block
  // holding it proves nothing.
  const std::string_view name = SettingName(Setting::kMasterPath);
  for (size_t at = program.find(name); at != std::string_view::npos;
       at = program.find(name, at + 1)) {
    if (at < block_offset || at >= block_offset + kInstallationBlockSize) {
      return true;
    }
  }
  return false;
}

std::string WriteInstallationBlock(const InstallationBlock& block) {
  if (block.configured && block.site.master_path.empty() &&
      !block.site.branch.empty()) {
    throw Failure(kInstallationSettingInvalid,
                  SettingError(Setting::kBranch,
                               "goes with the site's master path (--master)"));
  }
  const bool with_master = CarriesMaster(block);
  std::string text = Marker() + "\n" + kVersionName + "=" +
                     (with_master ? kVersionWithMaster : kVersion) + "\n";
  const auto add = [&](Setting setting) {
    const std::string value = ValueOf(block, setting);
    const std::string rule = BrokenRule(setting, value, block.site.filler);
    if (!rule.empty())
      throw Failure(kInstallationSettingInvalid, SettingError(setting, rule));
    text += std::string(SettingName(setting)) + "=" + value + "\n";
  };
  for (Setting setting : kReleaseSettings) add(setting);
  text +=
      std::string(kConfiguredName) + (block.configured ? "=ON\n" : "=OFF\n");
  if (block.configured) {
    for (Setting setting : kSiteSettings) add(setting);
  }
  if (with_master) {
    for (Setting setting : kMasterSettings) add(setting);
  }
  if (text.size() > kBlockCheckOffset) {
    throw Failure(kInstallationSettingInvalid,
                  "the installation values do not fit the block");
  }
  text.append(kBlockCheckOffset - text.size(), ' ');
  return text + Sha256Hex(text);
}

BlockReading ReadInstallationBlock(std::string_view bytes) {
  if (bytes.size() < kInstallationBlockSize) return Damaged("it is cut short");
  const std::string_view block = bytes.substr(0, kInstallationBlockSize);
  size_t at = 0;
  std::string_view line;
  if (!NextLine(block, kBlockCheckOffset, &at, &line) || line != Marker()) {
    return Damaged("its marker is not whole");
  }
  const std::string version_start = std::string(kVersionName) + "=";
  if (!NextLine(block, kBlockCheckOffset, &at, &line) ||
      !StartsWith(line, version_start)) {
    return Damaged("it names no format version");
  }
  const std::string_view version = line.substr(version_start.size());
  const bool with_master = version == kVersionWithMaster;
  if (version != kVersion && !with_master) {
    return Damaged(IsDigits(version)
                       ? "its format version " + std::string(version) +
                             " is not one this program knows"
                       : "its format version is not one this program knows");
  }
  const std::string body(block.substr(0, kBlockCheckOffset));
  if (Sha256Hex(body) != block.substr(kBlockCheckOffset)) {
    return Damaged("its check does not match: it is damaged or half written");
  }

  InstallationBlock read;
  const auto take = [&](Setting setting) -> std::string {
    const std::string name = std::string(SettingName(setting)) + "=";
    if (!NextLine(block, kBlockCheckOffset, &at, &line) ||
        !StartsWith(line, name)) {
      return std::string("it lacks ") + SettingName(setting);
    }
    const std::string value(line.substr(name.size()));
    if (!BrokenRule(setting, value, read.site.filler).empty()) {
      return std::string("its ") + SettingName(setting) + " breaks its rule";
    }
    Store(&read, setting, value);
    return "";
  };
  for (Setting setting : kReleaseSettings) {
    const std::string problem = take(setting);
    if (!problem.empty()) return Damaged(problem);
  }
  const std::string configured_start = std::string(kConfiguredName) + "=";
  if (!NextLine(block, kBlockCheckOffset, &at, &line) ||
      (line != configured_start + "ON" && line != configured_start + "OFF")) {
    return Damaged(std::string("it lacks ") + kConfiguredName);
  }
  read.configured = line == configured_start + "ON";
  if (read.configured) {
    for (Setting setting : kSiteSettings) {
      const std::string problem = take(setting);
      if (!problem.empty()) return Damaged(problem);
    }
  }
  if (with_master && read.configured) {
    for (Setting setting : kMasterSettings) {
      const std::string problem = take(setting);
      if (!problem.empty()) return Damaged(problem);
    }
  }
  // Whatever else differs from how the block is written (more lines,
  // padding, the way a number is spelled) makes it damaged too.
  if (WriteInstallationBlock(read) != block) {
    return Damaged("it is not written the way blocks are written");
  }
  BlockReading reading;
  reading.state =
      read.configured ? BlockState::kConfigured : BlockState::kUnconfigured;
  reading.block = read;
  return reading;
}

}  // namespace zelmora
