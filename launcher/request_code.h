// The code another component writes into "OPE" to ask for one exclusive
// start on the network database: derived from the date alone.
#pragma once

#include <cstdint>
#include <string>

#include "installation/installation_block.h"
#include "platform/platform.h"

namespace zelmora {

// Every stage of the derivation, for whoever needs to check one.
struct RequestStages {
  std::string joined;    // day + addend, then month + addend, as decimal
  std::string prefix;    // the leading characters read as hexadecimal
  uint64_t number = 0;   // their value
  std::string product;   // number x fraction, exactly, as decimal text
  uint64_t rounded = 0;  // the product rounded, halves to the even neighbour
  std::string code;      // upper-case hexadecimal, padded with "0"
};

// The constants of the installation in use (a launcher that carries no
// site's values has them too). Raises Failure when its block is damaged.
RequestRule InstalledRequestRule();

// Raises Failure when `rule` is out of range (the installation's rule is
// checked wherever it is given, and again when its block is read).
RequestStages RequestCodeStages(const Date& date, const RequestRule& rule);
std::string RequestCode(const Date& date, const RequestRule& rule);
std::string RequestCode(const Date& date);

// True for a real calendar date (Gregorian, years 1-9999).
bool IsCalendarDate(const Date& date);

}  // namespace zelmora
