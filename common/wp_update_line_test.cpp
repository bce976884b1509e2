/*
 * Checks the update-line reader and writer with tables of cases, each run by one loop. One table
 * gives lines that must be read and the fields expected from them, another gives lines that must
 * be refused or ignored, and the last turns records into lines and reads those lines back. The
 * reading tests share one fixed date as "today", so the outcome does not depend on the day the
 * tests run.
 */
#include "common/wp_update_line.h"

#include <gtest/gtest.h>

#include <string>

namespace wp {
namespace {

using namespace std::string_literals;

// The dates in the cases are chosen around this day: 261231 is today and still read, 270101 is one
// day later and refused. Two-digit years split between 80 and 81: 800101 counts as 2080 and is
// refused, while 810101 is accepted as a past date. Moving this day means going over those cases
// again.
const Date kToday{2026, 12, 31};

// The arguments stand in the order of UpdateLine's members, because the braces fill them by
// position. Most are strings, so two swapped ones would still compile. Nothing is normalised here:
// expected callsigns and home boards must be given in upper case, and an unknown field as "".
UpdateLine line(std::string date, std::string call, char kind, std::string home, std::string zip, std::string name,
                std::string location) {
  return {std::move(date), std::move(call), kind, std::move(home), std::move(zip), std::move(name), std::move(location)};
}

TEST(UpdateLine, ReadsEveryFieldForm) {
  const std::string home = "N0HUB.#NOCAL.CA.USA.NA";
  struct Case {
    std::string text;
    UpdateLine read;
  } cases[] = {
      {"On 261230 N0CALL/U @ N0HUB.#NOCAL.CA.USA.NA zip 95014 Joe Cupertino, CA",
       line("261230", "N0CALL", 'U', home, "95014", "Joe", "Cupertino, CA")},
      // Without /T it counts as G; the keywords in any case; extra blanks.
      {"ON  261230   n0call  @   n0hub.#nocal.ca.usa.na  ZIP 95014  Joe   Cupertino,  CA  ",
       line("261230", "N0CALL", 'G', home, "95014", "Joe", "Cupertino,  CA")},
      {"on 261230 N0CALL/i @ N0HUB zIp ? ? ?", line("261230", "N0CALL", 'I', "N0HUB", "", "", "")},
      {"On 810101 AB1CD/G @ W1AW.#NE zip ? Al ?", line("810101", "AB1CD", 'G', "W1AW.#NE", "", "Al", "")},
      // Line ends left on the text are not part of it.
      {"On 261230 N0CALL @ N0HUB zip 1 Jo Here\r\n", line("261230", "N0CALL", 'G', "N0HUB", "1", "Jo", "Here")},
      {"On 261230 N0CALL @ N0HUB zip 1 Jo Here\r", line("261230", "N0CALL", 'G', "N0HUB", "1", "Jo", "Here")},
      {"On 261230 N0CALL @ N0HUB zip 1 Jo Here\n", line("261230", "N0CALL", 'G', "N0HUB", "1", "Jo", "Here")},
      // The bounds exactly.
      {"On 261231 K9ABCD @ " + std::string("K9BBS.") + std::string(34, 'X') + " zip 12345678 " + std::string(12, 'n') +
           " " + std::string(30, 'l'),
       line("261231", "K9ABCD", 'G', "K9BBS." + std::string(34, 'X'), "12345678", std::string(12, 'n'),
            std::string(30, 'l'))},
      // Code page 437 text is text.
      {"On 261230 N0CALL @ N0HUB zip ? J\x94rg K\x94ln", line("261230", "N0CALL", 'G', "N0HUB", "", "J\x94rg", "K\x94ln")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const UpdateReading r = readUpdateLine(c.text, kToday);
    // A refused line leaves no fields worth comparing, so the test stops here and prints the
    // reader's reason.
    ASSERT_EQ(r.kind, UpdateReading::Kind::Update) << r.reason;
    EXPECT_EQ(r.line, c.read);
  }
}

// The length cases go one past each bound: "N0HUB." and 35 more characters make 41 where 40 are
// allowed. The case with \0 needs its s suffix: a plain literal would end at the NUL, leaving "...
// J X", which is a valid line.
TEST(UpdateLine, RefusesEveryBrokenRuleWithItsReasonAndIgnoresOtherLines) {
  // A valid remainder, so that a case using it breaks only the rule in the part before it.
  const std::string tail = " @ N0HUB.#NOCAL zip 95014 Joe Cupertino";
  struct Case {
    std::string text;
    std::string reason;  // "" : no update line, ignored
  } cases[] = {
      {"", ""},
      {"R:261230/1200Z @:N0HUB.#NOCAL", ""},
      {"Once upon a time", ""},
      {" On 261230 N0CALL" + tail, ""},  // not at the line's start
      {"On", ""},
      {"On 261230 N0CALL @ N0HUB zip 95014 Joe", "missing fields"},
      {"On 261230", "missing fields"},
      {"On 261230 N0CALL # N0HUB zip 95014 Joe X", "no @ before the home BBS"},
      {"On 261230 N0CALL @ N0HUB code 95014 Joe X", "no zip before the zip code"},
      {"On 2612301 N0CALL" + tail, "bad date"},
      {"On 26123 N0CALL" + tail, "bad date"},
      {"On 26AB30 N0CALL" + tail, "bad date"},
      {"On 261330 N0CALL" + tail, "bad date"},
      {"On 261200 N0CALL" + tail, "bad date"},
      {"On 270101 N0CALL" + tail, "date after today"},
      {"On 800101 N0CALL" + tail, "date after today"},  // 2080
      {"On 261230 NOCALL" + tail, "bad callsign"},    // no digit
      {"On 261230 N0" + tail, "bad callsign"},        // too short
      {"On 261230 N0CALLS" + tail, "bad callsign"},   // too long
      {"On 261230 N0-ALL" + tail, "bad callsign"},
      {"On 261230 N0CALL/X" + tail, "bad type after the callsign"},
      {"On 261230 N0CALL/UU" + tail, "bad type after the callsign"},
      {"On 261230 N0CALL/" + tail, "bad type after the callsign"},
      {"On 261230 N0CALL @ NOHUB zip 1 J X", "bad home BBS"},
      {"On 261230 N0CALL @ ? zip 1 J X", "bad home BBS"},
      {"On 261230 N0CALL @ N0HUB." + std::string(35, 'X') + " zip 1 J X", "home BBS too long"},
      {"On 261230 N0CALL @ N0HUB zip 123456789 J X", "zip too long"},
      {"On 261230 N0CALL @ N0HUB zip 1 " + std::string(13, 'n') + " X", "name too long"},
      {"On 261230 N0CALL @ N0HUB zip 1 J " + std::string(31, 'l'), "location too long"},
      {"On 261230 N0CALL @ N0HUB zip 1 J~ X", "holds a ~"},
      {"On 261230 N0CALL @ N0HUB zip 1 J X~Y", "holds a ~"},
      {"On 261230 N0CALL @ N0HUB zip 1 J\tX", "holds a control character"},
      {"On 261230 N0CALL @ N0HUB zip 1 J X\0Y"s, "holds a control character"},
      {"On 261230 N0CALL @ N0HUB zip 1 J X\x7f", "holds a control character"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const UpdateReading r = readUpdateLine(c.text, kToday);
    if (c.reason.empty()) {
      EXPECT_EQ(r.kind, UpdateReading::Kind::NotUpdate);
    } else {
      EXPECT_EQ(r.kind, UpdateReading::Kind::Refused);
      EXPECT_EQ(r.reason, c.reason);
    }
  }
}

// A record's braces hold the name before the zip, while the line puts the zip first. The fourth
// value, 991231 in the second case, must not appear in the line; the date announced is the third.
TEST(UpdateLine, AnnouncesARecordInTheFormItReadsBack) {
  struct Case {
    WpRecord record;
    std::optional<std::string> line;
  } cases[] = {
      {{"N0CALL", "N0HUB.#NOCAL.CA.USA.NA", "261230", "", "Joe", "95014", "Cupertino, CA"},
       "On 261230 N0CALL/U @ N0HUB.#NOCAL.CA.USA.NA zip 95014 Joe Cupertino, CA"},
      {{"K1ABC", "W1AW.#NE.USA", "910906", "991231", "", "", ""}, "On 910906 K1ABC/I @ W1AW.#NE.USA zip ? ? ?"},
      // A home BBS that only begins with the board's callsign is another's.
      {{"K1ABC", "N0HUB2.#NE", "910906", "", "", "", ""}, "On 910906 K1ABC/I @ N0HUB2.#NE zip ? ? ?"},
      {{"K1ABC", "", "910906", "", "Al", "", ""}, std::nullopt},
      {{"K1ABC", "W1AW.#NE", "", "", "Al", "", ""}, std::nullopt},
  };
  for (const Case& c : cases) {
    // With N0HUB as the announcing board, only the first record gets /U.
    const std::optional<std::string> got = formatUpdateLine(c.record, "N0HUB");
    EXPECT_EQ(got, c.line);
    // Records that are not announced end here; there is no line to read back.
    if (!got) continue;
    const UpdateReading back = readUpdateLine(*got, kToday);
    ASSERT_EQ(back.kind, UpdateReading::Kind::Update) << *got;
    // The reader upper-cases the home BBS, so this holds only for records that already have it in
    // upper case. Empty fields come back empty after travelling as "?".
    EXPECT_EQ(back.line.homeBoard, c.record.homeBoard);
    EXPECT_EQ(back.line.name, c.record.name);
    EXPECT_EQ(back.line.zip, c.record.zip);
    EXPECT_EQ(back.line.location, c.record.location);
  }
}

}  // namespace
}  // namespace wp
