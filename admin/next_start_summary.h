// One sentence for people: what the next start would do, as `status` and
// `install` say it.
#pragma once

#include <string>

#include "launcher/next_start.h"

namespace zelmora::admin {

std::string NextStartSummary(const NextStart& next);

}  // namespace zelmora::admin
