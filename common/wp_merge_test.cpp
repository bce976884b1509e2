/*
 * Runs the merge rule on real update lines, from their text through readUpdateLine to the verdict
 * and the resulting record. Each case may merge several lines in order, and is then replayed on
 * its own result to show that a second run changes nothing.
 */
#include "common/wp_merge.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace wp {
namespace {

// A fixed date keeps the results independent of the clock. It has to be no earlier than the latest
// date in the cases, 261230, because readUpdateLine refuses a date after today.
const Date kToday{2026, 12, 31};
using Kind = MergeVerdict::Kind;

// A refused line is reported together with its reason, but the test goes on with whatever the
// reading holds.
UpdateLine read(const std::string& text) {
  const UpdateReading r = readUpdateLine(text, kToday);
  EXPECT_EQ(r.kind, UpdateReading::Kind::Update) << text << ": " << r.reason;
  return r.line;
}

// The expiry date is set so that each case built on this record also shows that a merge leaves it
// alone. The last-on of 260601 leaves room for older, equal and newer lines.
const WpRecord kJoe{"N0CALL", "N0HUB.#NOCAL", "260601", "271231", "Joe", "95014", "Cupertino"};

TEST(MergeRule, EachCaseOfTheRule) {
  struct Case {
    const char* what;
    std::optional<WpRecord> onBoard;
    std::vector<std::string> lines;  // merged in order, each on the result of the one before
    Kind last;                       // the verdict of the last line
    WpRecord after;
  } cases[] = {
      {"new callsign", std::nullopt, {"On 261230 n0call/U @ n0hub.#nocal zip 95014 Joe Cupertino, CA"}, Kind::Add,
       {"N0CALL", "N0HUB.#NOCAL", "261230", "", "Joe", "95014", "Cupertino, CA"}},
      {"new callsign, unknowns stay empty", std::nullopt, {"On 261230 N0CALL/G @ N0HUB zip ? ? ?"}, Kind::Add,
       {"N0CALL", "N0HUB", "261230", "", "", "", ""}},
      {"blanks filled whatever the date",
       WpRecord{"N0CALL", "", "260601", "", "", "95014", ""},
       {"On 250101 N0CALL/I @ N0HUB.#NOCAL zip 11111 Al Here"}, Kind::Change,
       {"N0CALL", "N0HUB.#NOCAL", "260601", "", "Al", "95014", "Here"}},
      {"newer /U replaces what it knows", kJoe, {"On 261230 N0CALL/U @ K9BBS.#WI zip ? Joseph Madison, WI"},
       Kind::Change, {"N0CALL", "K9BBS.#WI", "261230", "271231", "Joseph", "95014", "Madison, WI"}},
      {"older /U only fills", kJoe, {"On 250101 N0CALL/U @ K9BBS.#WI zip 1 Joseph Madison"}, Kind::Known, kJoe},
      {"same date /U only fills", kJoe, {"On 260601 N0CALL/U @ K9BBS.#WI zip 1 Joseph Madison"}, Kind::Known, kJoe},
      {"newer /G moves last-on only", kJoe, {"On 261230 N0CALL/G @ K9BBS.#WI zip 1 Joseph Madison"}, Kind::Change,
       {"N0CALL", "N0HUB.#NOCAL", "261230", "271231", "Joe", "95014", "Cupertino"}},
      {"newer /I moves last-on only", kJoe, {"On 261230 N0CALL/I @ K9BBS.#WI zip 1 Joseph Madison"}, Kind::Change,
       {"N0CALL", "N0HUB.#NOCAL", "261230", "271231", "Joe", "95014", "Cupertino"}},
      {"a record without last-on is older than any date",
       WpRecord{"N0CALL", "N0HUB.#NOCAL", "", "", "Joe", "", ""},
       {"On 810101 N0CALL/U @ K9BBS.#WI zip ? Joseph ?"}, Kind::Change,
       {"N0CALL", "K9BBS.#WI", "810101", "", "Joseph", "", ""}},
      {"an unreadable last-on is older than any date",
       WpRecord{"N0CALL", "N0HUB.#NOCAL", "JUNE", "", "Joe", "", ""},
       {"On 810101 N0CALL/G @ K9BBS.#WI zip ? ? ?"}, Kind::Change,
       {"N0CALL", "N0HUB.#NOCAL", "810101", "", "Joe", "", ""}},
      {"two lines for one callsign in one input", std::nullopt,
       {"On 261201 N0CALL/G @ N0HUB.#NOCAL zip ? Joe ?", "On 261230 N0CALL/U @ K9BBS.#WI zip 53703 ? Madison"},
       Kind::Change, {"N0CALL", "K9BBS.#WI", "261230", "", "Joe", "53703", "Madison"}},
      {"two lines, the later one older", std::nullopt,
       {"On 261230 N0CALL/U @ K9BBS.#WI zip ? Joe ?", "On 261201 N0CALL/U @ N0HUB.#NOCAL zip 95014 Al Cupertino"},
       Kind::Change, {"N0CALL", "K9BBS.#WI", "261230", "", "Joe", "95014", "Cupertino"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::optional<WpRecord> record = c.onBoard;
    MergeVerdict v;
    for (const std::string& text : c.lines) {
      v = mergeUpdate(record, read(text));
      // The result feeds the next line. In the first two-line case an Add on 261201 gives the name
      // Joe; the U line of 261230 then replaces home BBS, zip and location, while its ? for the
      // name leaves Joe in place.
      if (v.kind != Kind::Known) record = v.record;
    }
    EXPECT_EQ(v.kind, c.last);
    // Checked for Known as well, so mergeUpdate has to fill in the record even when there is
    // nothing to store.
    EXPECT_EQ(v.record, c.after);
    // The same lines again change nothing.
    for (const std::string& text : c.lines) EXPECT_EQ(mergeUpdate(record, read(text)).kind, Kind::Known);
  }
}

}  // namespace
}  // namespace wp
