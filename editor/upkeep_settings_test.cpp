/*
 * Checks the reader through its one public function, comparing both the error text and the fields
 * it leaves.
 */
#include "editor/upkeep_settings.h"

#include <gtest/gtest.h>

namespace wp {
namespace {

TEST(UpkeepSettings, ReadsTheAgeLimitAndRefusesWhatItDoesNotKnow) {
  const struct {
    const char* text;
    const char* days;
    const char* error;  // "" when read
  } cases[] = {
      {"", "", ""},
      {"PURGE_OLDER_THAN_DAYS=365\n", "365", ""},
      {"# the board's age limit\n\n  PURGE_OLDER_THAN_DAYS = 30 \r\n", "30", ""},
      {"; comment\nPURGE_OLDER_THAN_DAYS=\"90\"", "90", ""},
      {"PURGE_OLDER_THAN_DAYS='7'\n", "7", ""},
      {"PURGE_OLDER_THAN_DAYS=\n", "", ""},
      {"PURGE_OLDER_THAN_DAYS=1\nPURGE_OLDER_THAN_DAYS=2\n", "2", ""},  // the last one counts
      {"PURGE_OLDER_THEN_DAYS=365\n", "", "line 1: no setting named PURGE_OLDER_THEN_DAYS"},
      {"\nPURGE_OLDER_THAN_DAYS 365\n", "", "line 2: not NAME=VALUE: PURGE_OLDER_THAN_DAYS 365"},
  };
  for (const auto& c : cases) {
    // Puts the input in a failure's output, since the cases share these checks.
    SCOPED_TRACE(c.text);
    const UpkeepSettings s = readUpkeepSettings(c.text);
    EXPECT_EQ(s.error, c.error);
    // Compared after an error too: the refused line must have stored nothing.
    EXPECT_EQ(s.purgeOlderThanDays, c.days);
  }
}

TEST(UpkeepSettings, ReadsTheExchangesDirectories) {
  // The first value keeps its inner blank, as trimming takes only the ends; the second loses the
  // blanks around "=" and its quotes.
  const UpkeepSettings s = readUpkeepSettings("WP_INBOX=/var/bbs/wp in\nWP_OUTBOX = 'outbox'\nPURGE_OLDER_THAN_DAYS=9\n");
  EXPECT_EQ(s.error, "");
  EXPECT_EQ(s.wpInbox, "/var/bbs/wp in");
  EXPECT_EQ(s.wpOutbox, "outbox");
  EXPECT_EQ(s.purgeOlderThanDays, "9");
}

}  // namespace
}  // namespace wp
