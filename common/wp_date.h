#pragma once
// The dates of the White Pages: six digits YYMMDD ("O~" last on, "E~"
// expires, the date purge's date), stored and shown exactly as typed. This
// is the one rule by which two such dates are put in order.
//
// A two-digit year of 81 to 99 is 1981 to 1999, one of 00 to 80 is 2000 to
// 2080: 910906 is 6 September 1991, 000101 is 1 January 2000, 261225 is
// 25 December 2026. Blanks at either end do not count; month and day are
// not checked against the calendar (they only order dates within a year).
//
// A text that is not six digits is not a date, and no rule here guesses one
// from it: a purge never takes a record on a date it cannot read, and a
// purge date it cannot read takes nothing.

#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/platform.h"

namespace wp {

// The date of a YYMMDD text as a number that orders dates, YYYYMMDD with
// the century above (20000101 for 000101); nothing when the text, blanks
// at its ends taken off, is not six digits.
std::optional<std::int32_t> wpDateOrder(std::string_view yymmdd);
// A calendar date (four-digit year) as the same number.
std::int32_t wpDateOrder(const Date& date);

// The date purge's rule: a record last on `lastOn` is old against
// `purgeDate`. A record without a last-on date (an empty value) is older
// than every date; a last-on value that is not a date is never old, and
// nothing is old against a purge date that is not a date.
bool isLastOnBefore(std::string_view lastOn, std::string_view purgeDate);

// A purge date a purge may take: a date, and not after `today` (a purge
// with a later date would take every record).
bool isPurgeDateAllowed(std::string_view purgeDate, const Date& today);

}  // namespace wp
