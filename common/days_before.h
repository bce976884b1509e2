#pragma once
// The date a number of days before a day, as the six digits YYMMDD the
// White Pages files and the date purge use (the year's last two digits):
// for `--purge-older-than DAYS`, the purge date DAYS days before today.

#include <string>
#include <string_view>

#include "platform/platform.h"

namespace wp {

// `days` days before `day` (0 is the day itself), in the proleptic
// Gregorian calendar. A day before 1 January 1981 is 810101: two digits
// cannot tell 1980 from 2080 (wp_date.h), and no board holds a date before
// 1981, so the purge then takes only the records without a last-on date.
std::string yymmddDaysBefore(const Date& day, long days);

// True when the text is six digits that make a date YYMMDD (a month 1 to
// 12, a day that month has in that year, the year read as wp_date.h reads
// it).
bool isYymmddDate(std::string_view text);

}  // namespace wp
