// The closure a start meets: the file in the network folder (the folder of
// "pat") read by this workstation's clock. A start checks it before it
// changes anything here; support's status shows it.
#pragma once

#include <string>

#include "closure/closure_file.h"
#include "platform/platform.h"

namespace zelmora {

struct ClosureCheck {
  std::string path;  // "" when "pat" names no folder: nothing to check
  ClosureRead read;
  bool in_force = false;  // the start is held back (unless requested)
  bool expired = false;   // a closure whose time has passed
};

// The closure in the network folder `folder` ("" for none). Never fails.
ClosureCheck CheckClosureIn(Platform& platform, const std::string& folder);

// The box a held-back start shows: the administrator's message and, when
// known, when the application opens again; for a closure file that cannot
// be read, the fixed message.
std::string ClosureBoxText(const ClosureCheck& check);

}  // namespace zelmora
