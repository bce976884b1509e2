/*
 * Tabulates accepted and rejected input for the query line, the wildcard matcher and the record
 * selection, and fixes the layout of the list line. Near misses stand next to the hits to show
 * where each comparison has to be whole.
 */
#include "common/wp_query.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace wp {
namespace {

// NOCALL fails for want of a digit and N0/ALL for its slash, both by isNetworkCallsign. A lone
// QTH? has no second word.
TEST(Query, QueryLinesOfAMessage) {
  struct Case {
    std::string text;
    std::optional<std::string> callsign;
  } cases[] = {
      {"N0CALL QTH?", "N0CALL"},   {"  n0call   qth?  \r", "N0CALL"}, {"K1ABC Qth?\r\n", "K1ABC"},
      {"N0CALL QTH", std::nullopt}, {"N0CALL QTH? please", std::nullopt}, {"QTH?", std::nullopt},
      {"NOCALL QTH?", std::nullopt}, {"N0/ALL QTH?", std::nullopt},     {"", std::nullopt},
      {"N0CALL  ", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(readQueryLine(c.text), c.callsign) << c.text;
}

// "*0*L" on N0CALL needs a step back: its L first matches the fifth character, one more is left
// over, and the second star then grows by one so that the final L matches.
TEST(Query, PatternsTakeStarAndQuestionMarkInAnyCase) {
  struct Case {
    std::string pattern, text;
    bool match;
  } cases[] = {
      {"N0CALL", "N0CALL", true}, {"n0call", "N0CALL", true}, {"N0CAL", "N0CALL", false},
      {"N0*", "N0CALL", true},    {"*ALL", "N0CALL", true},   {"*", "", true},
      {"", "", true},             {"", "X", false},           {"?", "", false},
      {"N?CALL", "N0CALL", true}, {"N?CALL", "N00CALL", false}, {"*0*L", "N0CALL", true},
      {"*a*b*c", "xaxbxbxc", true}, {"*a*b*c", "xaxbxbx", false}, {"95*", "95014", true},
      {"9501?", "95014", true},   {"9501?", "950145", false}, {"**?", "A", true},
  };
  for (const Case& c : cases) EXPECT_EQ(matchesPattern(c.pattern, c.text), c.match) << c.pattern << " " << c.text;
}

// Home BBS and area are compared as whole elements, so N0HU and NOCAL without its # both miss,
// while the patterns may match a part through a star.
TEST(Query, SelectionAndTheListLine) {
  const WpRecord r{"N0CALL", "N0HUB.#NOCAL.CA.USA.NA", "261230", "", "Joe", "95014", "Cupertino, CA"};
  struct Case {
    RecordSelection s;
    bool selected;
  } cases[] = {
      {{}, true},
      {{"n0*", "", "", ""}, true},
      {{"K*", "", "", ""}, false},
      {{"", "n0hub", "", ""}, true},
      {{"", "N0HU", "", ""}, false},
      {{"", "", "#nocal", ""}, true},
      {{"", "", "CA", ""}, true},
      {{"", "", "N0HUB", ""}, false},  // the BBS's callsign is no area
      {{"", "", "NOCAL", ""}, false},
      {{"", "", "", "950*"}, true},
      {{"N0CALL", "N0HUB", "USA", "95014"}, true},
      {{"N0CALL", "N0HUB", "USA", "95015"}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(isSelected(r, c.s), c.selected) << c.s.callPattern << c.s.atBbs << c.s.area;
  EXPECT_EQ(listLine(r), "N0CALL N0HUB.#NOCAL.CA.USA.NA Joe 95014 Cupertino, CA");
  // Last-on and expiry are not shown, so seven fields give five columns.
  EXPECT_EQ(listLine(WpRecord{"K1ABC", "", "", "", "", "", ""}), "K1ABC ? ? ? ?");
}

}  // namespace
}  // namespace wp
