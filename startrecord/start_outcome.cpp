/*
 * Translates outcomes to and from names through one table, kNames, scanned row by row on each
 * call. The record name converts both ways, but the status name converts only outward. An outcome
 * with no row gives an empty string.
 */
#include "startrecord/start_outcome.h"

namespace zelmora {
namespace {

// There is one row per outcome. The record names must stay distinct, since StartOutcomeFromName
// takes the first row that matches.
constexpr struct {
  StartOutcome outcome;
  const char* record;
  const char* status;
} kNames[] = {
    {StartOutcome::kStarted, "started", "start-local"},
    {StartOutcome::kUpdated, "updated", "start-local"},
    {StartOutcome::kRequest, "request", "start-requested"},
    {StartOutcome::kM1, "m1", "M1"},
    {StartOutcome::kM2, "m2", "M2"},
    {StartOutcome::kM3, "m3", "M3"},
    {StartOutcome::kM4, "m4", "M4"},
    {StartOutcome::kM5, "m5", "M5"},
    {StartOutcome::kClosed, "closed", "closed"},
    {StartOutcome::kFailed, "failed", "failure"},
};

}  // namespace

const char* StartOutcomeName(StartOutcome outcome) {
  for (const auto& entry : kNames) {
    if (entry.outcome == outcome) return entry.record;
  }
  return "";
}

bool StartOutcomeFromName(const std::string& name, StartOutcome* outcome) {
  for (const auto& entry : kNames) {
    // The match is exact and case-sensitive, so "m1" parses but the status name "M1" does not.
    // *outcome is left untouched when nothing matches.
    if (name == entry.record) {
      *outcome = entry.outcome;
      return true;
    }
  }
  return false;
}

const char* StatusOutcomeName(StartOutcome outcome) {
  for (const auto& entry : kNames) {
    if (entry.outcome == outcome) return entry.status;
  }
  return "";
}

bool StartsAccess(StartOutcome outcome) {
  return outcome == StartOutcome::kStarted ||
         outcome == StartOutcome::kUpdated || outcome == StartOutcome::kRequest;
}

}  // namespace zelmora
