// What `zelmora-admin configure` puts into a launcher: a site's values,
// masked under a key, on top of what the launcher it starts from carries.
#pragma once

#include <optional>
#include <string>

#include "installation/installation_block.h"
#include "platform/platform.h"

namespace zelmora {

// What the administrator gave; every value keeps its rule already. Plain
// texts are code page 1256 bytes, as the launcher hands them on.
struct SiteChoice {
  std::optional<std::string> key;
  std::optional<int> filler;
  std::optional<int> shift_multiple;
  std::optional<std::string> workgroup_name;  // plain file name
  std::optional<std::string> header_tail;     // 152 hexadecimal digits
  std::optional<std::string> user;            // plain
  std::optional<std::string> password;        // plain
  std::optional<std::string> masked_extra;    // masked with `key`, `filler`
  std::optional<std::string> shifted_extra1;
  std::optional<std::string> shifted_extra2;
  std::optional<long> request_addend;
  std::optional<int> request_prefix;
  std::optional<std::string> request_fraction;
  std::optional<int> request_width;
  std::optional<std::string> master_path;  // UTF-8, as "pat" holds it
  std::optional<std::string> branch;
};

// The block for the configured copy of a launcher that carries `in`.
// - The request constants and the shift multiple: as given, else `like`'s,
//   else `in`'s (the component that leaves requests derives its codes with
//   the same constants, so they change only when the administrator says).
// - The site's values: as given, else `like`'s; a key and filler given by
//   neither are drawn from the platform's random source. Values taken from
//   `like` stay as they are, byte for byte, unless the key or the filler
//   changes; then they are masked again. Filler bytes are random.
// - The master path and the branch: as given, else `like`'s.
// Returns "" or one line naming the setting the result breaks (never a
// value). Raises Failure when the random source fails.
std::string ConfigureSite(Platform& platform, const InstallationBlock& in,
                          const InstallationBlock* like,
                          const SiteChoice& given, InstallationBlock* out);

}  // namespace zelmora
