// How the pass cuts a file into the lines it checks and takes a line's
// callsign: the edges of the snapshot and of the callsign word.
#include "editor/pass_lines.h"

#include <gtest/gtest.h>

namespace wp {
namespace {

using Lines = std::vector<std::string>;

Lines snapshotLines(const std::string& content) {
  PassSnapshot snapshot(content);
  Lines out;
  while (std::optional<std::string> line = snapshot.nextLine()) out.push_back(*line);
  return out;
}

TEST(PassSnapshot, LinesUpToTheirCrWhileTwentyBytesAreLeft) {
  const std::string a = "C~K1ABL Q~W0BBS.#NOCAL \r\n";  // 25 bytes
  const std::string b = "C~W1ABL Q~W0BBS.#NOCAL \r\n";
  struct Case {
    const char* what;
    std::string content;
    Lines lines;
  } cases[] = {
      {"two CR LF lines", a + b, {a.substr(0, 24), b.substr(0, 24)}},
      {"a last piece without a line end", a + "C~N0XYZ Q~HUB.#NOCAL", {a.substr(0, 24), "C~N0XYZ Q~HUB.#NOCAL"}},
      // Fewer than 20 bytes left, the three added blanks counted: not a line.
      {"a short tail", a + "C~SHORT Q~1.X", {a.substr(0, 24)}},
      {"a tail of exactly 17 bytes is one", a + "C~SEVENTEEN Q~1.X", {a.substr(0, 24), "C~SEVENTEEN Q~1.X"}},
      // The byte after a CR is passed over, LF or not.
      {"a CR alone eats the next byte", "C~K1ABL Q~W0BBS.#NOCAL \rXC~W1ABL Q~W0BBS.#NOCAL \r",
       {"C~K1ABL Q~W0BBS.#NOCAL \r", "C~W1ABL Q~W0BBS.#NOCAL \r"}},
      {"LF-ended lines are one piece", "C~K1ABL Q~1.X \nC~W1ABL Q~1.X \n",
       {"C~K1ABL Q~1.X \nC~W1ABL Q~1.X \n"}},
  };
  for (const Case& c : cases) EXPECT_EQ(snapshotLines(c.content), c.lines) << c.what;
}

TEST(PassSnapshot, AShortFileLeavesItsTextLinesForTheRejectFile) {
  EXPECT_EQ(shortFileEntries("C~K1A \r\n \t\r\nC~B\nX"), (Lines{"C~K1A \r", "C~B\r", "X\r"}));
  EXPECT_EQ(shortFileEntries("\r\n  \x1a"), Lines{});
}

TEST(LineCallsign, TheFirstWordLessItsTag) {
  struct Case {
    const char* line;
    std::optional<std::string> callsign;
  } cases[] = {
      {"C~K1ABC Q~W1AW.CT \r", "K1ABC"},
      {"  C~K1ABC \r", "K1ABC"},      // leading blanks of the word are dropped
      {"C~A \r", "A"},
      {"   C~K1ABC \r", std::nullopt},  // the first blank at or after the third character ends the word
      {"C~ \r", ""},                 // a tag and an empty callsign: read, then rejected
      {"C~K1ABC\r", std::nullopt},    // no blank at all
      {"", std::nullopt},
      {"X~~ \r", "~"},                // what the word holds is the next step's matter
  };
  for (const Case& c : cases) EXPECT_EQ(lineCallsign(c.line), c.callsign) << c.line;
}

TEST(LineCallsign, TheRecordReadMustBeTheLinesOwn) {
  EXPECT_TRUE(isOwnRecord("C~K1ABC N~ANN \r ", "C~K1ABC N~ANN \r"));
  EXPECT_TRUE(isOwnRecord("C~K1ABC N~ANN  ", "  C~K1ABC N~ANN "));  // a last line without CR
  EXPECT_FALSE(isOwnRecord("C~K1ABC N~BOB \r ", "C~K1ABC N~ANN \r"));
  EXPECT_FALSE(isOwnRecord("C~K1ABC N~ANN \r ", "XC~K1ABC N~ANN \r"));
}

}  // namespace
}  // namespace wp
