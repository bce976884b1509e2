#include "testing/fault_plan.h"
#include "editor/maintenance_pass.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <sstream>
#include <thread>

#include "testing/maintenance_test_board.h"
#include "platform/system/dos_error.h"
#include "platform/multiplex/multiplex_service.h"

namespace wp {
namespace {

const std::string kHome = "N0HUB.#NOCAL.CA.USA.NA";
const std::string kNewHome = "N0NEW.#SOCAL.CA.USA.NA";

// A record line of the file 0L.WP (SMALL format: callsigns ending in L).
std::string good(std::string_view call, std::string_view lastOn = "910906") {
  return "C~" + std::string(call) + " Q~" + kHome + " O~" + std::string(lastOn) +
         " N~JOE Z~12345 L~TOWN \r\n";
}
// The neighbour that follows the line under test: a record of its own that
// no criterion of these tests touches.
const std::string kNeighbour = "C~W1ABL Q~W0BBS.#NOCAL.CA.USA.NA O~910906 N~ANN Z~54321 L~CITY \r\n";

// The line as the pass takes it from the file: up to and including its CR.
std::string cut(std::string_view line) {
  return std::string(line.substr(0, line.find('\r') + 1));
}
std::string shown(std::string_view line) {
  return std::string(line.substr(0, line.find_last_not_of(" \r\n") + 1));
}

std::string summaryText(MaintenanceBoard& b) { return b.summary(); }
std::string summaryOf(long cleaned, long ok) {
  return "Found & cleaned up " + std::to_string(cleaned) + " lines , You have " +
         std::to_string(ok) + " WPage files";
}

int tonesOf(const ScriptedPlatform& pf, int hz) {
  int n = 0;
  for (const ToneEvent& t : pf.tones()) n += t.hz == hz;
  return n;
}

// ---------------------------------------------------------------------------
// Every outcome of one record: what the screen shows, what becomes of the
// file and of the reject file, and where the record is counted. The line
// under test comes first in 0L.WP and is followed by kNeighbour; the rows
// are the work area once the first line is done.

struct OutcomeCase {
  const char* name;
  std::function<void(PassCriteria&)> criteria;
  std::string line;
  std::string lookupFile;  // HLOOKUP.TXT
  std::string answers;
  std::vector<std::string> rows;
  std::string fileAfter;  // 0L.WP after the pass
  bool rejected;          // the line went to VARNEL.REJ
  long cleaned, ok;       // the summary's counts
};

void plain(PassCriteria&) {}
void purge(PassCriteria& c) {
  c.purgeByDate = true;
  c.purgeDate = "910906";
}
void purgeAsking(PassCriteria& c) {
  purge(c);
  c.askFirst = true;
}
void homeChange(PassCriteria& c) {
  c.changeHome = true;
  c.oldHomeBoard = "N0HUB";
  c.newHomeAddress = kNewHome;
}
void homeChangeAsking(PassCriteria& c) {
  homeChange(c);
  c.askFirst = true;
}
void deleteTown(PassCriteria& c) {
  c.filterOn = true;
  c.filterKeeps = false;
  c.filterSelections = {"L~TOWN", "", "", "", ""};
}
void deleteTownAsking(PassCriteria& c) {
  deleteTown(c);
  c.askFirst = true;
}

// The home BBS question stays on row 24 where the answer's report begins.
const std::string kHomeQuestion =
    "Change Home to " + kNewHome + " <Y>es <N>o <D>ont ask anymore ?";
const std::string kLookingUp = "                     Looking up Hier.Address for N0HUB";
const std::string kBadCall = "C~NOCALL Q~" + kHome + " O~910906 N~JOE Z~12345 L~TOWN \r\n";
const std::string kBareHome = "C~N0CALL Q~N0HUB O~910906 N~JOE Z~12345 L~TOWN \r\n";
const std::string kRepaired = good("N0CALL");

const std::vector<OutcomeCase> kOutcomes = {
    {"Ok", plain, good("N0CALL"), "", "", {"Ok  1", "9" + shown(good("N0CALL"))},
     good("N0CALL") + kNeighbour, false, 0, 2},
    {"BadFormattingInTheFirstWord", plain, "C~N0~CALL Q~" + kHome + " L~TOWN \r\n", "", "",
     {" Rejected bad formatting", "C~N0~CALL Q~" + kHome + " L~TOWN"}, kNeighbour, true, 1, 1},
    {"BadFormattingInAField", plain,
     "C~N0CALL Q~" + kHome + " O~910906 N~JOEZ~01234 L~TOWN \r\n", "", "",
     {" Rejected bad formatting", "C~N0CALL Q~" + kHome + " O~910906 N~JOEZ~01234 L~TOWN"},
     kNeighbour, true, 1, 1},
    {"RejectedAsOld", purge, good("N0CALL", "910905"), "", "",
     {"Rejected as old", shown(good("N0CALL", "910905"))}, kNeighbour, true, 1, 1},
    {"OldDeletedOnRequest", purgeAsking, good("N0CALL", "910905"), "", "D",
     {"Rejected as old", shown(good("N0CALL", "910905"))}, kNeighbour, true, 1, 1},
    {"OldKeptOnRequest", purgeAsking, good("N0CALL", "910905"), "", "S",
     {"Saved", shown(good("N0CALL", "910905"))}, good("N0CALL", "910905") + kNeighbour, false,
     0, 1},
    {"HomeNotMatched", homeChange, "C~N0CALL Q~N0HUB2.#NOCAL.CA.USA.NA L~TOWN \r\n", "", "",
     {"N0CALL"}, "C~N0CALL Q~N0HUB2.#NOCAL.CA.USA.NA L~TOWN \r\n" + kNeighbour, false, 0, 0},
    {"HomeChanged", homeChange, good("N0CALL"), "", "",
     {"N0CALL", "Changed this hierarchical address", shown(good("N0CALL")), "To " + kNewHome},
     "C~N0CALL Q~" + kNewHome + " O~910906 N~JOE Z~12345 L~TOWN \r\n" + kNeighbour, false, 0, 0},
    {"HomeChangedOnRequest", homeChangeAsking, good("N0CALL"), "", "Y",
     {"N0CALL", "Changed this hierarchical address " + kHomeQuestion.substr(34),
      shown(good("N0CALL")), "To " + kNewHome},
     "C~N0CALL Q~" + kNewHome + " O~910906 N~JOE Z~12345 L~TOWN \r\n" + kNeighbour, false, 0, 0},
    // "Left this file unchanged" is written over by the line (row 23),
    // which leaves the tail of the question standing after it.
    {"HomeLeftOnRequest", homeChangeAsking, good("N0CALL"), "", "N",
     {"N0CALL", cut(good("N0CALL")).substr(0, 64) + kHomeQuestion.substr(64)},
     good("N0CALL") + kNeighbour, false, 0, 0},
    {"RejectedByTheFilter", deleteTown, good("N0CALL"), "", "",
     {"Rejected L~TOWN", shown(good("N0CALL"))}, kNeighbour, true, 1, 1},
    {"FilterRejectKeptOnRequest", deleteTownAsking, good("N0CALL"), "", "S",
     {"Saved", shown(good("N0CALL"))}, good("N0CALL") + kNeighbour, false, 0, 1},
    {"BadCallsign", plain, kBadCall, "", "",
     {"Rejected " + shown(kBadCall), " Bad callsign", shown(kBadCall)}, kNeighbour, true, 1, 1},
    // A record that can never be found or edited: the pass removes it.
    {"EmptyCallsign", plain, "C~ Q~" + kHome + " O~910906 N~JOE\r\n", "", "",
     {"Rejected C~ Q~" + kHome + " O~910906 N~JOE", " Bad callsign", "C~ Q~" + kHome + " O~910906 N~JOE"},
     kNeighbour, true, 1, 1},
    {"HomeWithoutDigit", plain, "C~N0CALL Q~NOHUB.#NOCAL.CA.USA.NA L~TOWN \r\n", "", "",
     {"Rejected C~N0CALL Q~NOHUB.#NOCAL.CA.USA.NA L~TOWN", " Bad QTH data",
      "C~N0CALL Q~NOHUB.#NOCAL.CA.USA.NA L~TOWN"},
     kNeighbour, true, 1, 1},
    {"NoHomeAtAll", plain, "C~N0CALL O~910906 N~JOE L~TOWN \r\n", "", "",
     {"Rejected C~N0CALL O~910906 N~JOE L~TOWN", " Bad QTH data", "C~N0CALL O~910906 N~JOE L~TOWN"},
     kNeighbour, true, 1, 1},
    {"NoHierarchicalAddress", plain, kBareHome, "W0BBS  .#NOCAL.CA.USA.NA\r\n", "",
     {kLookingUp, "Rejected Bad QTH data", shown(kBareHome), "", shown(kBareHome)}, kNeighbour,
     true, 1, 1},
    {"RepairedThenOk", plain, kBareHome, "N0HUB    .#NOCAL.CA.USA.NA\r\n", "",
     {kLookingUp, "Repaired Bad QTH data " + kHome, "Ok  1", "9" + shown(kRepaired)},
     kRepaired + kNeighbour, false, 0, 2},
    {"NoCallsignWord", plain, "\r\n", "", "", {" Skipped, no callsign"}, "\r\n" + kNeighbour,
     false, 0, 1},
    {"ThreeLeadingBlanks", plain, "   C~N0CALL Q~" + kHome + " \r\n", "", "",
     {" Skipped, no callsign", "   C~N0CALL Q~" + kHome}, "   C~N0CALL Q~" + kHome + " \r\n" + kNeighbour,
     false, 0, 1},
    {"FirstWordFindsNoRecord", plain, "JUNK LINE OF TEXT\r\n", "", "",
     {" Skipped, not found", "JUNK LINE OF TEXT"}, "JUNK LINE OF TEXT\r\n" + kNeighbour, false, 0,
     1},
};

// The case's name stands for it wherever a test runner prints the parameter
// (ctest's test names, a failure's "where GetParam() = ..."), in place of the
// object's raw bytes, which hold pointers and change from build to build.
void PrintTo(const OutcomeCase& tc, std::ostream* os) { *os << tc.name; }

class Outcome : public testing::TestWithParam<OutcomeCase> {};

TEST_P(Outcome, ScreenFileRejectFileAndCounts) {
  const OutcomeCase& tc = GetParam();
  MaintenanceBoard b;
  tc.criteria(b.ed.maintenance.criteria);
  b.wp("0L.WP", tc.line + kNeighbour);
  if (!tc.lookupFile.empty()) b.lookup(tc.lookupFile);
  b.pf.answers(tc.answers);

  ASSERT_TRUE(b.pass());
  EXPECT_EQ(b.next, Next::MainMenu);
  EXPECT_EQ(b.pf.keysLeft(), 0u) << "every answer was asked for";

  ASSERT_FALSE(b.pf.snapshots.empty());
  EXPECT_EQ(b.pf.workArea(0), tc.rows);

  EXPECT_EQ(b.wpText("0L.WP"), tc.fileAfter);
  EXPECT_EQ(b.rejects(), tc.rejected ? rejectEntry(cut(tc.line)) : "");
  EXPECT_EQ(summaryText(b), summaryOf(tc.cleaned, tc.ok));
}

INSTANTIATE_TEST_SUITE_P(MaintenancePass, Outcome, testing::ValuesIn(kOutcomes),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------

TEST(MaintenancePass, StartsWithTheStopHintAndEndsWithTheSummary) {
  MaintenanceBoard b;
  b.wp("0L.WP", good("N0CALL") + kBadCall);
  ASSERT_TRUE(b.pass());
  ASSERT_FALSE(b.pf.snapshots.empty());
  EXPECT_EQ(b.pf.snapshots[0][24], std::string(11, ' ') + "Hit any key to stop");
  EXPECT_EQ(summaryText(b), summaryOf(1, 1));
  EXPECT_EQ(b.pf.screen().rowTrimmed(25), std::string(28, ' ') + "Hit any key to proceed");
  EXPECT_EQ(b.pf.tones().back(), (ToneEvent{0, 0})) << "the bell of the summary";
  // One second after the reject, then a few seconds for the summary.
  EXPECT_EQ(b.pf.pauses(), (std::vector<double>{1, 5}));
}

TEST(MaintenancePass, QuestionsAskOnTheTwoBottomRows) {
  MaintenanceBoard b;
  b.wp("0L.WP", good("N0CALL"));
  b.ed.maintenance.criteria.purgeByDate = true;
  b.ed.maintenance.criteria.purgeDate = "999999";
  b.ed.maintenance.criteria.askFirst = true;
  EXPECT_FALSE(b.pass()) << "the script ends at the question";
  // The question: the line on row 25, the prompt on row 24, the tone.
  EXPECT_EQ(b.pf.screen().rowTrimmed(25), shown(good("N0CALL")));
  EXPECT_EQ(b.pf.screen().rowTrimmed(24), "<D>elete <S>ave");
  EXPECT_EQ(b.pf.tones(), (std::vector<ToneEvent>{{2000, 3}}));
}

TEST(MaintenancePass, FileSizesAndMissingFiles) {
  MaintenanceBoard b;
  const std::string nineteen = "C~K0A Q~N0H.#A.B \r\n";
  const std::string twenty = "C~K0B Q~N0HB.#A.B \r\n";
  ASSERT_EQ(nineteen.size(), 19u);
  ASSERT_EQ(twenty.size(), 20u);
  b.wp("0A.WP", nineteen);
  b.wp("0B.WP", twenty);
  b.wp("0D.WP", "");
  b.wp("0E.WP", "C~K1E\r\n \r\nC~K2E\r\n");  // 17 bytes, two records and a blank line
  ASSERT_TRUE(b.pass());
  EXPECT_FALSE(b.wpExists("0A.WP")) << "a file of 19 bytes is deleted";
  EXPECT_FALSE(b.wpExists("0E.WP"));
  EXPECT_EQ(b.rejects(), rejectEntry(cut(nineteen)) + rejectEntry("C~K1E\r") + rejectEntry("C~K2E\r"))
      << "the records of deleted short files are in the reject file";
  EXPECT_EQ(b.wpText("0B.WP"), twenty) << "a file of 20 bytes is checked";
  EXPECT_FALSE(b.wpExists("0C.WP")) << "a missing file is not left behind";
  EXPECT_FALSE(b.wpExists("0D.WP")) << "an empty file is deleted";
  EXPECT_EQ(summaryText(b), summaryOf(0, 1));
}

TEST(MaintenancePass, StartLetterOutsideAToZStartsAtA) {
  for (int start : {0, int{'5'}, 13, 'Z' + 1, int{'a'}, 0x100}) {
    MaintenanceBoard b;
    b.wp("0A.WP", "C~NOCALA Q~" + kHome + " \r\n");
    b.ed.maintenance.startLetter = start;
    ASSERT_TRUE(b.pass());
    EXPECT_EQ(b.ed.maintenance.startLetter, 'A');
    EXPECT_EQ(b.wpText("0A.WP"), "") << "start " << start;
  }
  MaintenanceBoard b;
  b.wp("0A.WP", "C~NOCALA Q~" + kHome + " \r\n");
  b.wp("0M.WP", "C~NOCALM Q~" + kHome + " \r\n");
  b.ed.maintenance.startLetter = 'M';
  ASSERT_TRUE(b.pass());
  EXPECT_EQ(b.wpText("0A.WP"), "C~NOCALA Q~" + kHome + " \r\n") << "before the start letter";
  EXPECT_EQ(b.wpText("0M.WP"), "");
}

TEST(MaintenancePass, LargeFormatVisitsTenGroupsAndShowsTheFileNumber) {
  MaintenanceBoard b({.small = false});
  b.wp("5L.WP", good("N0CNL"));  // next-to-last N: group 5
  b.wp("9L.WP", good("N0CZL"));
  ASSERT_TRUE(b.pass());
  ASSERT_EQ(b.pf.snapshots.size(), 2u);
  // Each last record text ends in its CR and a blank, which shows as an
  // empty row.
  EXPECT_EQ(b.pf.lastWorkArea(), (std::vector<std::string>{"Ok  1", "5" + shown(good("N0CNL")), "",
                                                            "Ok  2", "9" + shown(good("N0CZL"))}));
}

// The date purge over one file: which records a purge date takes. Years
// 81 to 99 are 1981 to 1999, 00 to 80 are 2000 to 2080; a record without a
// last-on date is older than every date; a last-on value that is not six
// digits is no date and stays, and a purge date that is none takes nothing.
TEST(MaintenancePass, DatePurgeTakesTheRecordsLastSeenBeforeTheDate) {
  const std::string noDate = "C~K2XYL Q~" + kHome + " N~JOE Z~12345 L~TOWN \r\n";
  struct Line {
    std::string text;
    bool taken;
  };
  struct Case {
    const char* purgeDate;
    std::vector<Line> lines;  // 0L.WP in file order
  } cases[] = {
      {"910906", {{good("N0CALL", "910905"), true}, {good("W1ABL", "910906"), false}, {noDate, true}}},
      {"000101", {{good("N0CALL", "000101"), false}, {good("W1ABL", "991231"), true}, {noDate, true}}},
      {"910101", {{good("N0CALL", "261225"), false}, {good("W1ABL", "000101"), false}, {noDate, true}}},
      {"91-09-06", {{good("N0CALL", "90"), false}, {good("W1ABL", "910906"), false}, {noDate, false}}},
      {"261225", {{good("N0CALL", "9109"), false}, {good("W1ABL", "261224"), true}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.purgeDate);
    std::string file, kept, rejects;
    long taken = 0;
    for (const Line& l : c.lines) {
      file += l.text;
      (l.taken ? rejects : kept) += l.taken ? rejectEntry(cut(l.text)) : l.text;
      taken += l.taken;
    }
    MaintenanceBoard b;
    b.wp("0L.WP", file);
    b.ed.maintenance.criteria.purgeByDate = true;
    b.ed.maintenance.criteria.purgeDate = c.purgeDate;
    ASSERT_TRUE(b.pass());
    EXPECT_EQ(b.wpExists("0L.WP") ? b.wpText("0L.WP") : "", kept);
    EXPECT_EQ(b.rejects(), rejects);
    EXPECT_EQ(summaryText(b), summaryOf(taken, static_cast<long>(c.lines.size()) - taken));
  }
}

TEST(MaintenancePass, HomeChangeMatchesTheBoardCallsignExactly) {
  MaintenanceBoard b;
  const std::string match = good("N0CALL");
  const std::string longer = "C~W1ABL Q~N0HUB2.#NOCAL.CA.USA.NA \r\n";
  const std::string lower = "C~K2XYL Q~n0hub.#NOCAL.CA.USA.NA \r\n";
  const std::string noDot = "C~W3XYL Q~N0HUB \r\n";
  const std::string noHome = "C~NOCALL N~JOE \r\n";
  b.wp("0L.WP", match + longer + lower + noDot + noHome);
  homeChange(b.ed.maintenance.criteria);
  ASSERT_TRUE(b.pass());
  EXPECT_EQ(b.wpText("0L.WP"), "C~N0CALL Q~" + kNewHome + " O~910906 N~JOE Z~12345 L~TOWN \r\n" +
                                   longer + lower + noDot + noHome);
  EXPECT_EQ(b.rejects(), "") << "a home BBS change pass checks nothing further";
  EXPECT_EQ(summaryText(b), summaryOf(0, 0));
  // Every record checked lists its callsign (the empty home of the last one
  // too: it never matches).
  std::vector<std::string> rows = b.pf.lastWorkArea();
  EXPECT_EQ(std::vector<std::string>(rows.end() - 4, rows.end()),
            (std::vector<std::string>{"W1ABL", "K2XYL", "W3XYL", "NOCALL"}));
}

TEST(MaintenancePass, DontAskAnymoreChangesEveryLaterMatchWithoutAsking) {
  MaintenanceBoard b;
  b.wp("0L.WP", good("N0CALL") + good("W1ABL") + good("K2XYL"));
  homeChangeAsking(b.ed.maintenance.criteria);
  b.pf.answers("D");
  ASSERT_TRUE(b.pass());
  EXPECT_EQ(tonesOf(b.pf, 2000), 1) << "one question only";
  std::string changed;
  for (const char* call : {"N0CALL", "W1ABL", "K2XYL"})
    changed += "C~" + std::string(call) + " Q~" + kNewHome + " O~910906 N~JOE Z~12345 L~TOWN \r\n";
  EXPECT_EQ(b.wpText("0L.WP"), changed);
  EXPECT_FALSE(b.ed.maintenance.criteria.askFirst);
}

TEST(MaintenancePass, FiltersWithEmptySelectionsAndLetterCase) {
  const std::string upper = good("N0CALL");
  const std::string lower = "C~W1ABL Q~N0HUB.#nocal.ca.usa.na O~910906 N~JOE Z~12345 L~TOWN \r\n";
  struct Case {
    bool keeps;
    std::array<std::string, 5> selections;
    std::string fileAfter;
    std::string rejected;
  } cases[] = {
      {true, {}, "", rejectEntry(cut(upper)) + rejectEntry(cut(lower))},
      {false, {}, upper + lower, ""},
      {false, {"", "", ".NA", "", ""}, lower, rejectEntry(cut(upper))},
      {true, {".NA", "", "", "", ""}, upper, rejectEntry(cut(lower))},
  };
  for (const Case& tc : cases) {
    MaintenanceBoard b;
    b.wp("0L.WP", upper + lower);
    b.ed.maintenance.criteria.filterOn = true;
    b.ed.maintenance.criteria.filterKeeps = tc.keeps;
    b.ed.maintenance.criteria.filterSelections = tc.selections;
    ASSERT_TRUE(b.pass());
    EXPECT_EQ(b.wpText("0L.WP"), tc.fileAfter);
    EXPECT_EQ(b.rejects(), tc.rejected);
  }
  // The reject report names the selection the test stopped at.
  MaintenanceBoard b;
  b.wp("0L.WP", upper);
  b.ed.maintenance.criteria.filterOn = true;
  b.ed.maintenance.criteria.filterSelections = {"", "", ".NA", "", ""};
  ASSERT_TRUE(b.pass());
  EXPECT_EQ(b.pf.lastWorkArea(), (std::vector<std::string>{"Rejected .NA", shown(upper)}));
}

TEST(MaintenancePass, QuitAtThePauseKeepsEveryChangeAndShowsNoSummary) {
  MaintenanceBoard b;
  const std::string bad2 = "C~NOCBL Q~" + kHome + " \r\n";
  const std::string bad3 = "C~NOCCL Q~" + kHome + " \r\n";
  b.wp("0L.WP", kBadCall + bad2 + bad3);
  b.wp("0M.WP", "C~NOCALM Q~" + kHome + " \r\n");
  // A key pressed while the first reject is reported, then "q" at the pause.
  b.pf.keyAfterLineEnds('x', 1);
  b.pf.answers("q");
  ASSERT_TRUE(b.pass());
  EXPECT_EQ(b.next, Next::MainMenu);
  EXPECT_EQ(b.wpText("0L.WP"), bad2 + bad3);
  EXPECT_EQ(b.wpText("0M.WP"), "C~NOCALM Q~" + kHome + " \r\n");
  EXPECT_EQ(b.rejects(), rejectEntry(cut(kBadCall)));
  EXPECT_EQ(b.pf.screen().rowTrimmed(25), std::string(9, ' ') + "  Hit any key to continue or <Q>uit");
  EXPECT_EQ(b.pf.screen().rowTrimmed(17), "") << "no summary";
}

TEST(MaintenancePass, AnyOtherKeyAtThePauseGoesOn) {
  MaintenanceBoard b;
  const std::string bad2 = "C~NOCBL Q~" + kHome + " \r\n";
  b.wp("0L.WP", kBadCall + bad2);
  b.pf.keyAfterLineEnds('x', 1);
  b.pf.answers(" ");
  ASSERT_TRUE(b.pass());
  EXPECT_EQ(b.wpText("0L.WP"), "");
  ASSERT_GE(b.pf.snapshots.size(), 2u);
  EXPECT_EQ(summaryText(b), summaryOf(2, 0));
}

TEST(MaintenancePass, TwoLinesWithTheSameCallsign) {
  // Removed first: the second line's check reads the second record.
  {
    MaintenanceBoard b;
    b.wp("0L.WP", kBadCall + kBadCall + kNeighbour);
    ASSERT_TRUE(b.pass());
    EXPECT_EQ(b.wpText("0L.WP"), kNeighbour);
    EXPECT_EQ(b.rejects(), rejectEntry(cut(kBadCall)) + rejectEntry(cut(kBadCall)));
    EXPECT_EQ(summaryText(b), summaryOf(2, 1));
  }
  // Kept first: both lines are the same record and both are Ok.
  {
    MaintenanceBoard b;
    b.wp("0L.WP", good("N0CALL") + good("N0CALL"));
    ASSERT_TRUE(b.pass());
    EXPECT_EQ(b.wpText("0L.WP"), good("N0CALL") + good("N0CALL"));
    EXPECT_EQ(summaryText(b), summaryOf(0, 2));
  }
  // Kept first, and the second line is another text: its first word finds
  // the first line's record, so it is not acted on (deleting on its answer
  // would take the other line out of the file while logging this one).
  {
    MaintenanceBoard b;
    const std::string second = "C~N0CALL Q~" + kHome + " O~900101 N~BOB \r\n";
    b.wp("0L.WP", good("N0CALL", "910905") + second);
    purgeAsking(b.ed.maintenance.criteria);
    b.pf.answers("SD");
    ASSERT_TRUE(b.pass());
    EXPECT_EQ(b.pf.keysLeft(), 1u) << "no question for the second line";
    EXPECT_EQ(b.wpText("0L.WP"), good("N0CALL", "910905") + second);
    EXPECT_EQ(b.rejects(), "");
    EXPECT_EQ(b.pf.lastWorkArea().end()[-2], " Skipped, not found");
  }
}

TEST(MaintenancePass, ARejectedLineLeavesByItsOwnTextOnly) {
  MaintenanceBoard b;
  // The first line holds the second line's first word inside its text; its
  // own first word finds nothing, so it stays, and so does its text when
  // the second line is removed.
  const std::string holder = "JUNK C~AB~L Q~X \r\n";
  const std::string bad = "C~AB~L Q~" + kHome + " L~TOWN \r\n";
  // A record line with a leading blank leaves with its blank.
  const std::string indented = " C~NOCALL Q~" + kHome + " \r\n";
  b.wp("0L.WP", holder + bad + indented + kNeighbour);
  ASSERT_TRUE(b.pass());
  EXPECT_EQ(b.wpText("0L.WP"), holder + kNeighbour);
  EXPECT_EQ(b.rejects(), rejectEntry(cut(bad)) + rejectEntry(cut(indented)));
}

TEST(MaintenancePass, LastLineWithoutLineEnd) {
  // Checked like any line: a good record stays, a bad one is logged (with
  // the line end of an entry) and removed.
  {
    MaintenanceBoard b;
    const std::string last = "C~N0CALL Q~" + kHome + " N~JOE";
    b.wp("0L.WP", kNeighbour + last);
    ASSERT_TRUE(b.pass());
    EXPECT_EQ(b.wpText("0L.WP"), kNeighbour + last);
    EXPECT_EQ(summaryText(b), summaryOf(0, 2));
  }
  {
    MaintenanceBoard b;
    const std::string last = "C~NOCALL Q~" + kHome + " N~JOE";
    b.wp("0L.WP", kNeighbour + last);
    ASSERT_TRUE(b.pass());
    EXPECT_EQ(b.wpText("0L.WP"), kNeighbour);
    EXPECT_EQ(b.rejects(), last + "\r\n");
  }
  // A rest shorter than 17 characters after the last line end is not looked at.
  {
    MaintenanceBoard b;
    b.wp("0L.WP", kNeighbour + "C~NOCALL Q~N0H.");
    ASSERT_TRUE(b.pass());
    EXPECT_EQ(b.wpText("0L.WP"), kNeighbour + "C~NOCALL Q~N0H.");
    EXPECT_EQ(summaryText(b), summaryOf(0, 1));
  }
}

TEST(MaintenancePass, LinesEndingInLineFeedAloneAreLeftAsTheyAre) {
  MaintenanceBoard b;
  const std::string unixFile = "C~NOCALL Q~" + kHome + " \nC~NOCBL Q~" + kHome + " \n";
  b.wp("0L.WP", unixFile);
  ASSERT_TRUE(b.pass());
  EXPECT_EQ(b.wpText("0L.WP"), unixFile);
  EXPECT_EQ(b.rejects(), "");
}

// A last piece without a CR that holds several LF-ended lines is one line to
// the pass; rejected, it leaves its file whole, so all of it is logged.
TEST(MaintenancePass, ARejectedLastPieceOfLineFeedLinesIsLoggedWhole) {
  MaintenanceBoard b;
  const std::string good = "C~N0CALL Q~" + kHome + " O~910906 N~JOE Z~1 L~TOWN \r\n";
  const std::string piece = "C~BAD~L N~X \nC~K2KEEP Q~" + kHome + " N~KEEP \n";
  b.wp("0L.WP", good + piece);
  ASSERT_TRUE(b.pass());
  EXPECT_EQ(b.wpText("0L.WP"), good);
  EXPECT_EQ(b.rejects(), piece.substr(0, piece.size() - 1) + "\r\n");
}

// ---------------------------------------------------------------------------
// The local error rule: an error while a file is opened at the start of its
// visit, or while a record is read, skips the rest of that file; any other
// error (a store, a removal, the reject file) ends the pass with the error.
// Every step of the file layer is failed in turn; whatever the step, no
// record is lost.

TEST(MaintenancePass, ErrorsSkipTheFileOrEndThePassButLoseNoRecord) {
  const std::string a1 = "C~NOCALA Q~" + kHome + " \r\n";
  const std::string a2 = "C~NOCBLA Q~" + kHome + " \r\n";
  const std::string b1 = "C~NOCALB Q~" + kHome + " \r\n";
  auto setUp = [&](MaintenanceBoard& b) {
    b.wp("0A.WP", a1 + a2);
    b.wp("0B.WP", b1);
  };
  std::uint64_t total = 0;
  {
    MaintenanceBoard b;
    setUp(b);
    ASSERT_TRUE(b.pass());
    total = b.faults.steps();
    ASSERT_EQ(b.rejects(), rejectEntry(cut(a1)) + rejectEntry(cut(a2)) + rejectEntry(cut(b1)));
  }
  bool sawFileSkipped = false, sawLookupSkipped = false, sawError = false;
  for (std::uint64_t n = 1; n <= total; ++n) {
    MaintenanceBoard b;
    setUp(b);
    b.faults.failAt(n, EIO);
    bool completed = false;
    try {
      completed = b.pass();
    } catch (const DosError& e) {
      sawError = true;
    }
    b.faults.clearFault();
    std::string rej = b.rejects();
    std::string fa = b.dir.exists("WP/0A.WP") ? b.wpText("0A.WP") : "";
    std::string fb = b.dir.exists("WP/0B.WP") ? b.wpText("0B.WP") : "";
    for (const std::string* line : {&a1, &a2}) {
      EXPECT_TRUE(fa.find(*line) != std::string::npos || rej.find(cut(*line)) != std::string::npos)
          << "step " << n;
    }
    EXPECT_TRUE(fb.find(b1) != std::string::npos || rej.find(cut(b1)) != std::string::npos)
        << "step " << n;
    if (completed && fa == a1 + a2 && fb.empty()) sawFileSkipped = true;
    if (completed && fa == a2 && fb.empty()) sawLookupSkipped = true;
  }
  EXPECT_TRUE(sawFileSkipped) << "an error opening 0A.WP skips it and checks 0B.WP";
  EXPECT_TRUE(sawLookupSkipped) << "an error reading the second record skips the rest of 0A.WP";
  EXPECT_TRUE(sawError) << "an error storing or logging reaches the general handler";
}

TEST(MaintenancePass, AFileBeyondTheDesignSizeIsRewrittenWhole) {
  MaintenanceBoard b;
  std::string before, after;
  for (int i = 0; i < 600; ++i) {
    std::string call = "N" + std::to_string(i) + "L";
    std::string line = i == 300 ? "C~NOCALL Q~" + kHome + " \r\n" : good(call);
    before += line;
    if (i != 300) after += line;
  }
  ASSERT_GT(before.size(), 32768u);
  b.wp("0L.WP", before);
  ASSERT_TRUE(b.pass());
  EXPECT_EQ(b.wpText("0L.WP"), after);
  EXPECT_EQ(summaryText(b), summaryOf(1, 599));
}

// ---------------------------------------------------------------------------
// The fill-blanks offer, with a callbook service on a real socket.

class FakeCallbook {
 public:
  explicit FakeCallbook(const std::string& runtimeDir)
      : service_(runtimeDir, 0x99, [](Registers& regs, std::string_view request, std::string& reply) {
          if ((regs.ax & 0xFF) == 0) {
            regs.ax = 0x9901;
            return;
          }
          std::string call(request.substr(6, request.find(' ', 6) - 6));
          if (call.empty() || call[0] == 'K') return;  // K callsigns are unknown
          reply.replace(0, call.size(), call);
          auto put = [&](std::size_t at, std::string_view text) {
            reply.replace(at, text.size(), text);
            reply[at + text.size()] = '\0';
          };
          put(70, "SAM");
          put(120, "SPRINGFIELD");
          put(141, "IL");
          put(144, "62701");
        }),
        thread_([this] { service_.serve(); }) {}
  ~FakeCallbook() {
    service_.stop();
    thread_.join();
  }

 private:
  MultiplexService service_;
  std::thread thread_;
};

struct CallbookBoard : MaintenanceBoard {
  CallbookBoard() {
    dir.mkdir("run");
    pf.setEnv("XDG_RUNTIME_DIR", dir.file("run"));
    callbook = std::make_unique<FakeCallbook>(dir.file("run"));
    ed.callbookPresent = true;
  }
  std::unique_ptr<FakeCallbook> callbook;
};

std::string blankName(std::string_view call) {
  return "C~" + std::string(call) + " Q~" + kHome + " O~910906 \r\n";
}
std::string filled(std::string_view call) {
  return "C~" + std::string(call) + " Q~" + kHome + " O~910906 N~SAM Z~62701 L~SPRINGFIELD IL \r\n";
}

TEST(MaintenancePass, FillOfferYesNoAndTheScreen) {
  CallbookBoard b;
  b.wp("0L.WP", blankName("N0CALL") + blankName("W1ABL"));
  b.pf.answers("YN");
  ASSERT_TRUE(b.pass());
  EXPECT_EQ(b.wpText("0L.WP"), filled("N0CALL") + blankName("W1ABL"));
  EXPECT_EQ(summaryText(b), summaryOf(1, 2));
  std::vector<std::string> rows = b.pf.lastWorkArea();
  // The callbook's two lines, the offer after the second, then Ok with the
  // last record text as it stood in the file (nothing stored).
  const std::string offer = "  ************    Fill blanks  <Y>es <N>o <A>ll <D>ont ask again ?";
  std::string second = "N~SAM Z~62701 L~SPRINGFIELD IL" + offer;
  EXPECT_EQ(std::vector<std::string>(rows.end() - 6, rows.end()),
            (std::vector<std::string>{"CBlup " + shown(blankName("W1ABL")), "", second.substr(0, 80),
                                      second.substr(80), "Ok  2", "9" + shown(blankName("W1ABL"))}));
}

TEST(MaintenancePass, DontAskAgainLastsForTheRun) {
  CallbookBoard b;
  b.wp("0L.WP", blankName("N0CALL") + blankName("W1ABL"));
  b.pf.answers("D");
  ASSERT_TRUE(b.pass());
  EXPECT_TRUE(b.ed.maintenance.neverAskFill);
  EXPECT_EQ(b.pf.keysLeft(), 0u);
  EXPECT_EQ(b.wpText("0L.WP"), blankName("N0CALL") + blankName("W1ABL"));
  // A later pass makes no offer and no lookup.
  b.wp("0M.WP", blankName("N0CALM"));
  ASSERT_TRUE(b.pass());
  EXPECT_EQ(b.wpText("0M.WP"), blankName("N0CALM"));
  EXPECT_EQ(summaryText(b), summaryOf(0, 3));
  for (const auto& row : b.pf.lastWorkArea()) EXPECT_EQ(row.find("CBlup"), std::string::npos);
}

TEST(MaintenancePass, AllStoresEveryLaterFillWithoutAskingInLaterPassesToo) {
  CallbookBoard b;
  b.wp("0L.WP", blankName("N0CALL") + blankName("W1ABL"));
  b.pf.answers("A");
  ASSERT_TRUE(b.pass());
  EXPECT_TRUE(b.ed.maintenance.fillAllBlanks);
  EXPECT_EQ(b.wpText("0L.WP"), filled("N0CALL") + filled("W1ABL"));
  EXPECT_EQ(summaryText(b), summaryOf(2, 2));
  // The Ok report shows the record as stored.
  EXPECT_EQ(b.pf.lastWorkArea().back(), "9" + shown(filled("W1ABL")));

  // Next pass: three rejects and two fill stores give 5; a callsign the
  // callbook does not know is stored too (and listed in FIND.NOT).
  b.wp("0L.WP", blankName("N0CALL") + kBadCall + blankName("K2XYL") + "C~NOCBL Q~X \r\n" +
                    "C~NOCCL Q~" + kHome + " \r\n");
  ASSERT_TRUE(b.pass());
  EXPECT_EQ(b.pf.keysLeft(), 0u);
  EXPECT_EQ(summaryText(b), summaryOf(5, 2));
  EXPECT_EQ(b.wpText("0L.WP"), filled("N0CALL") + "C~K2XYL Q~" + kHome + " O~910906 \r\n");
  EXPECT_NE(b.dir.read("FIND.NOT").find("C~K2XYL"), std::string::npos);
}

TEST(MaintenancePass, RepairsCountAsOkOnlyAndTheSecondComesFromTheTable) {
  MaintenanceBoard b;
  b.lookup("N0HUB .#NOCAL.CA.USA.NA\r\n");
  const std::string second = "C~W1ABL Q~N0HUB \r\n";
  b.wp("0L.WP", kBareHome + second);
  ASSERT_TRUE(b.pass());
  EXPECT_EQ(summaryText(b), summaryOf(0, 2));
  EXPECT_EQ(b.wpText("0L.WP"), kRepaired + "C~W1ABL Q~" + kHome + " \r\n");
  EXPECT_EQ(b.pf.workArea(1)[b.pf.workArea(1).size() - 4],
            "                     Hier.Address  on file  for " + kHome);
}

// Every record is judged on what its file holds at that moment: a store by
// another writer after the snapshot (through the fault seam, at one of the
// pass's looks at the file: as it holds it open, before the first record,
// before the second) is seen, though the pass reads the file only once
// while nothing changes it. The second record, bad in the snapshot, was
// repaired meanwhile: it is no longer the line's own record, so the line is
// left and nothing is rejected on the pass's old copy.
TEST(MaintenancePass, AStoreByAnotherWriterBetweenTwoRecordsIsSeen) {
  const std::string first = good("W1AAL"), repaired = good("W1BBL"), third = good("W1CCL");
  const std::string second = "C~W1BBL Q~NOHOME O~910906 N~JOE Z~12345 L~TOWN \r\n";
  class AnotherWriter : public FileFaults {
   public:
    AnotherWriter(const std::string& board, std::string line, int atLook)
        : other_(board), line_(std::move(line)), atLook_(atLook) {}
    // The pass's looks at the file: each stat of it once the snapshot was read.
    int beforeStep(std::string_view what, std::string_view subject) override {
      if (subject.size() < 5 || subject.substr(subject.size() - 5) != "0L.WP") return 0;
      if (what == "read") read_ = true;
      if (what == "stat" && read_ && ++looks_ == atLook_) storeRecordLine(other_, "WP\\0L.WP", line_, SaveKind::Store);
      return 0;
    }
    int looks() const { return looks_; }

   private:
    Files other_;
    std::string line_;
    int atLook_;
    bool read_ = false;
    int looks_ = 0;
  };
  for (const int atLook : {1, 2, 3, 4}) {
    SCOPED_TRACE("the store at look " + std::to_string(atLook));
    TempDir dir;
    const std::string parms = parmsZq({.fileType = 'S', .sign = "N0BBS"});
    dir.write("PARMS.ZQ", parms);
    dir.write("WP/0L.WP", first + second + third);
    AnotherWriter writer(dir.path(), repaired, atLook);
    Files files(dir.path(), &writer);
    PassPlatform pf(files);
    EditorState ed(pf);
    ed.parms = parseParms(parms);
    runMaintenancePass(ed);
    ASSERT_GE(writer.looks(), 4);
    EXPECT_FALSE(dir.exists("VARNEL.REJ"));
    EXPECT_EQ(std::string(trimBlanks(pf.screen().rowText(17).substr(3, 73))), summaryOf(0, 2));
    EXPECT_EQ(dir.read("WP/0L.WP"), first + repaired + third);
  }
}

}  // namespace
}  // namespace wp
