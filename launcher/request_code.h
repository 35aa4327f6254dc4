// The code another component writes into "OPE" to ask for one exclusive
// start on the network database: derived from the date alone.
#pragma once

#include <cstdint>
#include <string>

#include "platform/platform.h"

namespace zelmora {

// The four constants the requester and the launcher share.
struct RequestRule {
  long addend = 0;        // added to the day and to the month
  int prefix_length = 1;  // leading characters read as hexadecimal, 1..8
  std::string fraction;   // exact decimal text such as "0.625", not zero
  int width = 0;          // minimum digits of the code, 0..16
};

// Every stage of the derivation, for whoever needs to check one.
struct RequestStages {
  std::string joined;    // day + addend, then month + addend, as decimal
  std::string prefix;    // the leading characters read as hexadecimal
  uint64_t number = 0;   // their value
  std::string product;   // number x fraction, exactly, as decimal text
  uint64_t rounded = 0;  // the product rounded, halves to the even neighbour
  std::string code;      // upper-case hexadecimal, padded with "0"
};

// The installation's constants.
RequestRule InstalledRequestRule();

// Raises Failure when `rule` is out of range (the installation's rule is
// checked when the build is configured).
RequestStages RequestCodeStages(const Date& date, const RequestRule& rule);
std::string RequestCode(const Date& date, const RequestRule& rule);
std::string RequestCode(const Date& date);

// True for a real calendar date (Gregorian, years 1-9999).
bool IsCalendarDate(const Date& date);

}  // namespace zelmora
