// Blocks for the unit tests of the programs' installation.
#pragma once

#include <string>

#include "common/sha256.h"
#include "installation/installation_block.h"
#include "tests/support/only_in_tests.h"

namespace zelmora {

// A configured block with values unlike the build's.
inline InstallationBlock SiteBlockForTests() {
  InstallationBlock block;
  block.request = RequestRule{17, 3, "1.625", 5};
  block.shift_multiple = -9;
  block.configured = true;
  block.site.key = "2718";
  block.site.filler = 2;
  // "SITE.MDW", "clerk" and "pass word" masked with 2718 and filler "\xAB\xCD".
  block.site.masked_workgroup = "627E667D1F7A766FABCD";
  block.site.masked_user = "525B574A5AABCD";
  block.site.masked_password = "4156414B11405D4A55ABCD";
  block.site.shifted_extra1 = "5B64";
  block.site.header_tail = std::string(152, 'C');
  return block;
}

// `body` cut or padded with spaces to the block's size less the check,
// followed by its check: a block that passes the check whatever it says.
inline std::string WithCheckForTests(std::string body) {
  body.resize(kBlockCheckOffset, ' ');
  return body + Sha256Hex(body);
}

}  // namespace zelmora
