// A closure in the network folder as fleet and status both tell it.
#pragma once

#include <string>

#include "closure/closure_file.h"

namespace zelmora::admin {

// What the closure does to starts: "closed until 2026-12-14 07:30",
// "closed until zelmora-admin open", "closed: the closure file cannot be
// read, so starts show the fixed message" or "closure expired at
// 2026-12-14 07:30, it holds nothing back"; "" for none. `expired`: its
// time has passed.
std::string ClosureStateText(const ClosureRead& closure, bool expired);

}  // namespace zelmora::admin
