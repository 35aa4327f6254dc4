// The installation this process works with, the one place through which the
// launcher's code takes its site's data: the concealed values, the
// workgroup header and the request constants. It is the block in the
// program's own image, unless a command of the tool chose another
// launcher's for as long as it runs.
#pragma once

#include "installation/installation_block.h"

namespace zelmora {

// The program's own block, read once.
const BlockReading& OwnBlock();

// The block in use: the program's own unless an `InstallationInUse` holds
// another.
const BlockReading& ActiveBlock();

// The request constants of the block in use; a block that carries no site's
// values still has them. Raises Failure when the block is damaged.
const RequestRule& ActiveRequestRule();

// The site's values of the block in use. Raises Failure when it carries
// none or is damaged; the description never holds a value.
const SiteValues& ActiveSite();

// Puts `reading` in use until it goes out of scope (then the one before is
// in use again).
class InstallationInUse {
 public:
  explicit InstallationInUse(const BlockReading& reading);
  ~InstallationInUse();
  InstallationInUse(const InstallationInUse&) = delete;
  InstallationInUse& operator=(const InstallationInUse&) = delete;

 private:
  BlockReading reading_;
  const BlockReading* previous_;
};

}  // namespace zelmora
