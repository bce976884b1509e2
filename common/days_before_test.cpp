/*
 * Checks the subtraction against known dates, then the validator against good and bad texts.
 */
#include "common/days_before.h"

#include <gtest/gtest.h>

namespace wp {
namespace {

TEST(DaysBefore, CountsBackOverMonthsYearsLeapDaysAndStopsAt1981) {
  // 16794 days before 25 December 2026 is exactly 1 January 1981, so 16794 and 16795 stand on
  // either side of the limit: the first is computed, the second held.
  const struct {
    Date day;
    long days;
    const char* expected;
  } cases[] = {
      {{2026, 12, 25}, 0, "261225"},   {{2026, 12, 25}, 1, "261224"},  {{2026, 12, 25}, 365, "251225"},
      {{2000, 3, 1}, 1, "000229"},     {{2000, 1, 1}, 1, "991231"}, {{2024, 3, 1}, 1, "240229"},
      {{2023, 3, 1}, 1, "230228"},     {{2026, 12, 25}, 12894, "910906"}, {{2026, 12, 25}, 16794, "810101"},
      // Before 1981 (1980 would read as 2080): the earliest date a board holds.
      {{2026, 12, 25}, 16795, "810101"}, {{2027, 1, 2}, 16803, "810101"}, {{2026, 1, 1}, 36524, "810101"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(yymmddDaysBefore(c.day, c.days), c.expected) << c.day.year << "-" << c.day.month << "-" << c.day.day
                                                           << " less " << c.days;
  }
}

TEST(DaysBefore, APurgeDateIsSixDigitsOfARealDay) {
  // 000229 passes because 2000 divides by 400; 230229 fails because 2023 is no leap year, and "
  // 91090" has the right length but a blank among its digits.
  for (const char* good : {"910906", "000229", "240229", "991231", "000101"}) EXPECT_TRUE(isYymmddDate(good)) << good;
  for (const char* bad : {"", "9109", "9109060", "91-906", "911301", "910000", "910931", "230229", "990229", " 91090"})
    EXPECT_FALSE(isYymmddDate(bad)) << bad;
}

}  // namespace
}  // namespace wp
