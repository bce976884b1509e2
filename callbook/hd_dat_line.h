#pragma once
// One line of the licence header file HD.dat: the same "|"-separated layout
// as EN.dat (en_dat_line.h), one line per licence. The callbook reads three
// of its fields: the unique system identifier (2), the licence status (6) and
// the last action date (44, mm/dd/yyyy), which tells of two copies of one
// licence's data the newer.

#include <cstdint>
#include <string_view>

namespace wp {

struct HdDatHeader {
  std::uint32_t id = 0;
  // Status A: the licence is in force. Every other status (C cancelled, E
  // expired, T terminated, L, P, X, or none) is not.
  bool active = false;
  // The last action date as a day number (licenceDay); 0 when the field is
  // missing or no date.
  std::uint16_t lastAction = 0;
};

// Reads one line without its LF (a CR at its end is ignored). False, and the
// line is to be skipped, when it has no identifier.
bool readHdDatLine(std::string_view line, HdDatHeader& header);

// A date mm/dd/yyyy as a number that grows with the date: days since
// 31 December 1969, so that 1 January 1970 is 1 (earlier dates are 1, dates
// after 2149 are 65535); 0 for anything that is not such a date.
std::uint16_t licenceDay(std::string_view mmddyyyy);

}  // namespace wp
