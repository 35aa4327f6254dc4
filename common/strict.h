// The strict failure regime: a failure nobody absorbed ends the process after
// a message box that gives its number and description.
#pragma once

#include <functional>
#include <string>

#include "platform/platform.h"

namespace zelmora {

// Runs `body`; a `Failure` escaping it is reported and ends the process.
// Returns normally only when `body` does.
void RunStrict(Platform& platform, const std::string& title,
               const std::function<void()>& body);

// The report's text, kept apart so tests can check its wording.
std::string StrictReportText(long number, const std::string& description);

}  // namespace zelmora
