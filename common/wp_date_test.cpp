/*
 * Checks the number a six-digit date turns into, and the two purge rules that compare such
 * numbers, against tables of cases.
 */
#include "common/wp_date.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace wp {
namespace {

// 801231 and 810101 stand on either side of the century split and become 20801231 and 19810101.
// "91O906" holds a letter O, and "+91090" has six characters but five digits.
TEST(WpDate, TwoDigitYearsAfter1999ComeAfterThoseBefore) {
  struct Case {
    std::string text;
    std::optional<std::int32_t> order;
  } cases[] = {
      {"910906", 19910906},  {"810101", 19810101}, {"991231", 19991231},
      {"000101", 20000101},  {"261225", 20261225}, {"801231", 20801231},
      {" 261225 ", 20261225},
      // Not six digits: no date is guessed.
      {"", std::nullopt},        {"9109", std::nullopt},    {"9109061", std::nullopt},
      {"91-09-06", std::nullopt}, {"91O906", std::nullopt}, {"+91090", std::nullopt},
      {"ABCDEF", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE('"' + c.text + '"');
    EXPECT_EQ(wpDateOrder(c.text), c.order);
  }
  EXPECT_EQ(wpDateOrder(Date{2026, 12, 25}), 20261225);
}

// The comparison is strict, so a record last on the purge date itself is kept. Compared as plain
// text, 261225 would come before 910101; as numbers, 20261225 is not below 19910101.
TEST(WpDate, PurgeTakesRecordsLastSeenBeforeTheDate) {
  struct Case {
    std::string lastOn, purgeDate;
    bool old;
  } cases[] = {
      {"910905", "910906", true},
      {"910906", "910906", false},
      {"000101", "000101", false},
      {"991231", "000101", true},
      {"261225", "910101", false},
      {"000101", "910906", false},
      // Without a last-on date a record is older than every date.
      {"", "910101", true},
      {"", "000101", true},
      // A last-on value that is no date is never old; a purge date that is
      // no date takes nothing.
      {"9109", "910906", false},
      {"ABC", "261225", false},
      {"910905", "91-09-06", false},
      {"", "91-09-06", false},
      {"", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("last on \"" + c.lastOn + "\", purge date \"" + c.purgeDate + '"');
    EXPECT_EQ(isLastOnBefore(c.lastOn, c.purgeDate), c.old);
  }
}

// Today itself still passes and the next day does not. 801231 is refused as a date in 2080, while
// 810101 passes as one in 1981.
TEST(WpDate, APurgeDateAfterTodayIsRefused) {
  const Date today{2026, 12, 25};
  struct Case {
    std::string purgeDate;
    bool allowed;
  } cases[] = {
      {"261225", true}, {"261226", false}, {"270101", false}, {"801231", false},
      {"000101", true}, {"810101", true},  {"991231", true},  {"91-09-06", false},
      {"9109", false},  {"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE('"' + c.purgeDate + '"');
    EXPECT_EQ(isPurgeDateAllowed(c.purgeDate, today), c.allowed);
  }
}

}  // namespace
}  // namespace wp
