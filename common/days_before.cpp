/*
 * Date arithmetic done on serial day numbers: daysFromCivil() maps a date to days since 1970, the
 * subtraction happens there, and civilFromDays() maps the result back, so borrowing over months
 * and leap years needs no code of its own. isYymmddDate() works on the text instead and takes the
 * full year from wpDateOrder(), since two digits alone cannot settle 29 February.
 */
#include "common/days_before.h"

#include <cstdio>

#include "common/wp_date.h"

namespace wp {

namespace {

// Days since 1970-01-01 of a civil date, and back (H. Hinnant's algorithms).
long daysFromCivil(long y, int m, int d) {
  // Years run from March here, which puts the leap day last: 1 March has doy 0, 29 February 365.
  y -= m <= 2;
  const long era = (y >= 0 ? y : y - 399) / 400;
  const long yoe = y - era * 400;
  const long doy = (153L * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

Date civilFromDays(long z) {
  z += 719468;
  // Division truncates towards zero; the shift makes negative days round down.
  const long era = (z >= 0 ? z : z - 146096) / 146097;
  const long doe = z - era * 146097;
  const long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const long mp = (5 * doy + 2) / 153;
  const int d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  const int m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  return Date{static_cast<int>(yoe + era * 400 + (m <= 2)), m, d};
}

// The earliest date a board can hold (wp_date.h reads 80 as 2080).
constexpr int kEarliestYear = 1981;
constexpr const char* kEarliestDate = "810101";

bool leapYear(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

}  // namespace

std::string yymmddDaysBefore(const Date& day, long days) {
  const Date d = civilFromDays(daysFromCivil(day.year, day.month, day.day) - days);
  if (d.year < kEarliestYear) return kEarliestDate;
  char text[16];
  std::snprintf(text, sizeof text, "%02d%02d%02d", ((d.year % 100) + 100) % 100, d.month, d.day);
  return text;
}

bool isYymmddDate(std::string_view text) {
  if (text.size() != 6) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  const std::optional<std::int32_t> order = wpDateOrder(text);
  if (!order) return false;
  const int year = static_cast<int>(*order / 10000);
  const int mm = (text[2] - '0') * 10 + (text[3] - '0');
  const int dd = (text[4] - '0') * 10 + (text[5] - '0');
  constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The month must pass before it indexes kDays.
  if (mm < 1 || mm > 12 || dd < 1) return false;
  return dd <= kDays[mm - 1] + (mm == 2 && leapYear(year) ? 1 : 0);
}

}  // namespace wp
