#include "concealed/site_configuration.h"

#include "common/failure.h"
#include "concealed/masking.h"
#include "installation/installation_rules.h"

namespace zelmora {
namespace {

// Filler counts drawn when none is given: enough to vary the masked
// lengths, little enough to leave the values room in the block.
constexpr int kLeastDrawnFiller = 2;
constexpr int kDrawnFillerChoices = 7;  // 2 to 8

std::string RandomBytes(Platform& platform, size_t count) {
  std::string bytes(count, '\0');
  if (count == 0) return bytes;
  if (const uint32_t error = platform.system().RandomBytes(&bytes[0], count)) {
    throw Failure(error, WithError("the system's random source failed", error));
  }
  return bytes;
}

// A number below `limit` (at most 256), every one equally likely.
int RandomBelow(Platform& platform, int limit) {
  const int usable = 256 - 256 % limit;
  for (;;) {
    const int byte = static_cast<unsigned char>(RandomBytes(platform, 1)[0]);
    if (byte < usable) return byte % limit;
  }
}

std::string RandomKey(Platform& platform) {
  std::string key;
  for (int i = 0; i < 4; ++i)
    key += static_cast<char>('0' + RandomBelow(platform, 10));
  return key;
}

template <typename T>
T First(const std::optional<T>& given, const T& otherwise) {
  return given ? *given : otherwise;
}

}  // namespace

std::string ConfigureSite(Platform& platform, const InstallationBlock& in,
                          const InstallationBlock* like,
                          const SiteChoice& given, InstallationBlock* out) {
  const InstallationBlock& base = like ? *like : in;
  InstallationBlock block;
  block.request.addend = First(given.request_addend, base.request.addend);
  block.request.prefix_length =
      First(given.request_prefix, base.request.prefix_length);
  block.request.fraction = First(given.request_fraction, base.request.fraction);
  block.request.width = First(given.request_width, base.request.width);
  block.shift_multiple = First(given.shift_multiple, base.shift_multiple);
  block.configured = true;

  SiteValues& site = block.site;
  const SiteValues* old = like ? &like->site : nullptr;
  site.key = given.key ? *given.key : old ? old->key : RandomKey(platform);
  site.filler =
      given.filler ? *given.filler
      : old        ? old->filler
            : kLeastDrawnFiller + RandomBelow(platform, kDrawnFillerChoices);
  const bool masked_alike =
      old && old->key == site.key && old->filler == site.filler;
  const auto masked = [&](const std::optional<std::string>& plain,
                          const std::string SiteValues::*field) {
    if (!plain && masked_alike) return old->*field;
    if (!plain && (!old || (old->*field).empty())) return std::string();
    const std::string text =
        plain ? *plain : Unmask(old->*field, old->key, old->filler);
    return Mask(text, site.key,
                RandomBytes(platform, static_cast<size_t>(site.filler)));
  };
  site.masked_workgroup =
      masked(given.workgroup_name, &SiteValues::masked_workgroup);
  site.masked_user = masked(given.user, &SiteValues::masked_user);
  site.masked_password = masked(given.password, &SiteValues::masked_password);
  site.masked_extra = given.masked_extra
                          ? *given.masked_extra
                          : masked(std::nullopt, &SiteValues::masked_extra);
  site.shifted_extra1 =
      First(given.shifted_extra1, old ? old->shifted_extra1 : "");
  site.shifted_extra2 =
      First(given.shifted_extra2, old ? old->shifted_extra2 : "");
  site.header_tail = First(given.header_tail, old ? old->header_tail : "");
  site.master_path = First(given.master_path, old ? old->master_path : "");
  site.branch = First(given.branch, old ? old->branch : "");

  try {
    // The block's writer checks every value as it writes it.
    WriteInstallationBlock(block);
  } catch (const Failure& failure) {
    return failure.description();
  }
  *out = block;
  return "";
}

}  // namespace zelmora
