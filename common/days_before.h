#pragma once
// The date a number of days before a day, as the six digits YYMMDD the
// White Pages files and the date purge use (the year's last two digits):
// for `--purge-older-than DAYS`, the purge date DAYS days before today.

#include <string>
#include <string_view>

#include "platform/platform.h"

namespace wp {

// `days` days before `day` (0 is the day itself), in the proleptic
// Gregorian calendar; `days` is at most 36524 (a century), so the two-digit
// year stays unambiguous within the purge's window.
std::string yymmddDaysBefore(const Date& day, long days);

// True when the text is six digits that make a date YYMMDD (a month 1 to
// 12, a day that month has in that year, the year read as wp_date.h reads
// it).
bool isYymmddDate(std::string_view text);

}  // namespace wp
