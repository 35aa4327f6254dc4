// How a start of the launcher ends: the one list of outcomes that the
// start's record, support's `status` (its prediction of the next start)
// and the fleet view share, with the names each of them writes.
//
// Two sets of names, because files and scripts already read both: a record
// says "started", "m1", "failed" (`fleet` shows the same), while `status`
// says "start-local", "M1", "failure", which are also the ids of the box a
// start ends with. A new outcome gets its row in the table of names and
// nothing else.
#pragma once

#include <string>

namespace zelmora {

enum class StartOutcome {
  kStarted,  // Access on the local copy
  kUpdated,  // a new local copy installed, then Access on it
  kRequest,  // Access on the network database for today's request
  kM1,       // the workgroup file is not found
  kM2,       // Access is not registered
  kM3,       // the local copy is not found
  kM4,       // the workgroup file is not found the second time
  kM5,       // another copy of the system holds the local copy
  kClosed,   // held back by a closure
  kFailed,   // the strict phase's failure report
};

// The record's name, which `fleet` shows too: "started", "updated",
// "request", "m1" ... "m5", "closed", "failed".
const char* StartOutcomeName(StartOutcome outcome);
bool StartOutcomeFromName(const std::string& name, StartOutcome* outcome);

// The name `status` shows: "start-local" (with or without an update, which
// status tells apart on a line of its own), "start-requested", "M1" ...
// "M5", "closed", "failure". For an outcome that ends with a message box,
// also that box's id.
const char* StatusOutcomeName(StartOutcome outcome);

// Whether the start ends by starting Access.
bool StartsAccess(StartOutcome outcome);

}  // namespace zelmora
