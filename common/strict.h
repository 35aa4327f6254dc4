// The strict failure regime: a failure nobody absorbed ends the process after
// a message box that gives its number and description (the start's steps 2
// to 6, launcher/start_steps.cpp).
#pragma once

#include <string>

namespace zelmora {

// "Error N: description", as the report gives the failure and the start's
// record keeps it.
std::string FailureText(long number, const std::string& description);

// The report's text, kept apart so tests can check its wording.
std::string StrictReportText(long number, const std::string& description);

}  // namespace zelmora
