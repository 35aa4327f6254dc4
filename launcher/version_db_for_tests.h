// Databases for tests: a Jet 3 file whose "msysver" holds one record.
#pragma once

#include <cstdint>
#include <string>

#include "tests/support/only_in_tests.h"

namespace zelmora {

// "ver" is the text `ver`, "ver_date" 2026-01-15; `filler_mb` megabytes of
// another table make a large file.
std::string VersionDb(const std::string& ver, uint32_t filler_mb = 0);

}  // namespace zelmora
