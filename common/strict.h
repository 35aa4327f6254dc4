// The strict failure regime: a failure nobody absorbed ends the process after
// a message box that gives its number and description.
#pragma once

#include <functional>
#include <string>

#include "platform/platform.h"

namespace zelmora {

// Runs `body`; a `Failure` escaping it is reported and ends the process.
// Returns normally only when `body` does. `shown` gives what of the
// failure's description may leave the process (the launcher takes its
// secrets out); the report and `ending` get only that. `ending`, when
// given, is how the process ends once the report is closed (the launcher's
// start ends with its record); it is handed the failure's number and that
// description.
void RunStrict(
    Platform& platform, const std::string& title,
    const std::function<void()>& body,
    const std::function<std::string(const std::string& description)>& shown,
    const std::function<void(long number, const std::string& description)>&
        ending = nullptr);

// The report's text, kept apart so tests can check its wording.
std::string StrictReportText(long number, const std::string& description);

}  // namespace zelmora
