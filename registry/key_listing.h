// Listing a key's value names or child key names. The registry is not
// enumerated here: the Registry Editor exports the key to "reg.tmp" in the
// temporary-files folder and the export is read back (see export_parser.h).
//
// Every failure is absorbed: the listing then holds what was read before it
// (usually nothing), and `absorbing` keeps the failure's number and
// description. A key that does not exist is no failure: the editor writes no
// file and the listing is empty. The export file is removed in every case.
#pragma once

#include <cstdint>
#include <string>

#include "common/absorbing.h"
#include "platform/platform.h"

namespace zelmora {

// How long the Registry Editor may take to export a key before the listing
// gives up on it.
constexpr uint32_t kExportBoundMilliseconds = 20000;

// Names of the key's values (the default value left out), each followed by
// a NUL, in the order the export lists them; "" when there are none.
std::string ListRegValues(Platform& platform, const std::string& key_path,
                          Absorbing& absorbing);
std::string ListRegValues(Platform& platform, const std::string& key_path);

// Names of the key's immediate child keys, each followed by a NUL, in the
// order first met, at most kMaxChildKeys of them; "" when there are none.
std::string ListRegKeys(Platform& platform, const std::string& key_path,
                        Absorbing& absorbing);
std::string ListRegKeys(Platform& platform, const std::string& key_path);

}  // namespace zelmora
