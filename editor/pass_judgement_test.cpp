/*
 * Checks the pass's judgement of one line through a table of cases, without screen, keyboard or
 * files. Each case builds the facts a performer would have gathered up to some point, and names
 * the need, fate and reason that must come back. The helpers start from a record that passes every
 * check, so a case alters just what its check looks at. One test walks the table and lets a case
 * look further into the verdict through its own function.
 */
#include "editor/pass_judgement.h"

#include <gtest/gtest.h>

#include <functional>

namespace wp {
namespace {

const std::string kHome = "N0HUB.#NOCAL.CA.USA.NA";

// Drops the final line feed, because the judgement takes a line that ends with its CR.
std::string lineOf(const WpRecord& r) { return formatRecordLine(r).substr(0, formatRecordLine(r).size() - 1); }

// The defaults pass every check: a digit in callsign and home BBS, a "." in the home BBS, and no
// blank name, zip or location, so the callbook is not asked for. The last-on date equals the date
// of purge(), which makes the plain record the boundary case.
WpRecord record(std::string call = "N0CALL", std::string home = kHome, std::string lastOn = "910906") {
  return {call, home, lastOn, "", "JOE", "12345", "TOWN"};
}

// The facts of a line whose record was read and is its own.
LineFacts readFacts(const WpRecord& r) {
  LineFacts f{lineOf(r)};
  f.recordRead = true;
  // The text is the line plus one blank, the form in which a record is read from its file. It has
  // to agree with the line, or check 3 skips the record as not the line's own and the later checks
  // are not reached.
  f.record = ReadRecord{r, f.line + " "};
  return f;
}

// Old means strictly before this date: a record last on 910906 stays, one of 910905 goes, and one
// without a date goes too.
PassCriteria purge(bool ask = false) {
  PassCriteria c;
  c.purgeByDate = true;
  c.purgeDate = "910906";
  c.askFirst = ask;
  return c;
}
PassCriteria homeChange(bool ask = false) {
  PassCriteria c;
  c.changeHome = true;
  // Compared with a "." added, so "N0HUB." matches "N0HUB.#NOCAL.CA.USA.NA" but neither
  // "N0HUB2.#NOCAL.CA.USA.NA" nor a bare "N0HUB".
  c.oldHomeBoard = "N0HUB";
  c.newHomeAddress = "N0NEW.#SOCAL.CA.USA.NA";
  c.askFirst = ask;
  return c;
}
// The place of a selection in the array matters, since the verdict reports it counted from 1.
// Empty places are passed over but still counted: with {"", "L~TOWN", "N~JOE", "", ""} the search
// stops at 2 and "N~JOE" is not tried.
PassCriteria filter(bool keeps, std::array<std::string, 5> selections, bool ask = false) {
  PassCriteria c;
  c.filterOn = true;
  c.filterKeeps = keeps;
  c.filterSelections = selections;
  c.askFirst = ask;
  return c;
}

// One line judged with the facts as the performer would have gathered
// them: the verdict's need, fate, reason and what was decided on the way.
struct JudgementCase {
  const char* what;
  std::function<LineFacts()> facts;
  PassCriteria criteria;
  PassAnswers answers;
  Need need;
  Fate fate;
  // Compared for rejected lines only; elsewhere it just fills the place before `more`.
  RejectReason reason = RejectReason::BadFormatting;
  std::function<void(const Verdict&)> more = [](const Verdict&) {};
};

// The cases follow the order of the checks. The answers are given by position: fill all blanks,
// never ask, callbook present. So {false, false, true} is a run with a callbook that has answered
// nothing yet.
const JudgementCase kCases[] = {
    {"an empty line has no callsign", [] { return LineFacts{"\r"}; }, {}, {}, Need::Nothing, Fate::SkippedNoCallsign},
    {"a line of three blanks first has none", [] { return LineFacts{"   C~N0CALL Q~X \r"}; }, {}, {},
     Need::Nothing, Fate::SkippedNoCallsign},
    {"a ~ in the first word is rejected unread", [] { return LineFacts{"C~N0~CALL Q~X \r"}; }, {}, {}, Need::Nothing,
     Fate::Rejected, RejectReason::BadFormatting, [](const Verdict& v) { EXPECT_FALSE(v.recordRead); }},
    {"a good first word asks for the record", [] { return LineFacts{lineOf(record())}; }, {}, {}, Need::Record,
     Fate::Pending, RejectReason::BadFormatting, [](const Verdict& v) { EXPECT_EQ(v.callsign, "N0CALL"); }},
    {"no record found: skipped",
     [] {
       LineFacts f{lineOf(record())};
       // Read, yet without a record, means not found. Left false, the same facts would ask for the
       // record instead, as in the case before.
       f.recordRead = true;
       return f;
     },
     {}, {}, Need::Nothing, Fate::SkippedNotFound, RejectReason::BadFormatting,
     [](const Verdict& v) { EXPECT_FALSE(v.recordFound); }},
    {"another line's record: skipped, nothing of it touched",
     [] {
       LineFacts f = readFacts(record());
       // Only the line is replaced; the record and its text keep the date 910906. The read
       // therefore found a record, but not this line's own, and the line is skipped with
       // recordFound set.
       f.line = "C~N0CALL Q~" + kHome + " O~910101 \r";
       return f;
     },
     {}, {}, Need::Nothing, Fate::SkippedNotFound, RejectReason::BadFormatting,
     [](const Verdict& v) { EXPECT_TRUE(v.recordFound); }},
    {"two fields glued together", [] { return readFacts({"N0CALL", kHome, "910906", "", "JOEZ~01234", "", ""}); },
     {}, {}, Need::Nothing, Fate::Rejected, RejectReason::BadFormatting,
     [](const Verdict& v) { EXPECT_TRUE(v.recordRead); }},
    {"Ok", [] { return readFacts(record()); }, {}, {}, Need::Nothing, Fate::Ok, RejectReason::BadFormatting,
     [](const Verdict& v) { EXPECT_EQ(v.shownText, lineOf(record()) + " "); }},
    {"last on the purge date is not old", [] { return readFacts(record()); }, purge(), {}, Need::Nothing, Fate::Ok},
    {"the day before is old", [] { return readFacts(record("N0CALL", kHome, "910905")); }, purge(), {},
     Need::Nothing, Fate::Rejected, RejectReason::Old, [](const Verdict& v) { EXPECT_TRUE(v.old); }},
    {"no last-on date is old", [] { return readFacts(record("N0CALL", kHome, "")); }, purge(), {}, Need::Nothing,
     Fate::Rejected, RejectReason::Old},
    {"asking first asks", [] { return readFacts(record("N0CALL", kHome, "910905")); }, purge(true), {},
     Need::Answer, Fate::Pending, RejectReason::BadFormatting, [](const Verdict& v) {
       EXPECT_EQ(v.question, Question::DeleteOrSave);
       EXPECT_EQ(v.askedBy, Criterion::DatePurge);
     }},
    {"any key but D saves",
     [] {
       LineFacts f = readFacts(record("N0CALL", kHome, "910905"));
       f.answer = 'S';
       return f;
     },
     purge(true), {}, Need::Nothing, Fate::KeptOnRequest},
    {"home BBS of the old board changes", [] { return readFacts(record()); }, homeChange(), {}, Need::Nothing,
     Fate::HomeChanged, RejectReason::BadFormatting,
     [](const Verdict& v) { EXPECT_EQ(v.record.homeBoard, "N0NEW.#SOCAL.CA.USA.NA"); }},
    {"N0HUB2 is another board", [] { return readFacts(record("N0CALL", "N0HUB2.#NOCAL.CA.USA.NA")); }, homeChange(),
     {}, Need::Nothing, Fate::HomeNotMatched},
    {"a bare N0HUB has no board part", [] { return readFacts(record("N0CALL", "N0HUB")); }, homeChange(), {},
     Need::Nothing, Fate::HomeNotMatched},
    {"letter case matters", [] { return readFacts(record("N0CALL", "n0hub.#NOCAL.CA.USA.NA")); }, homeChange(), {},
     Need::Nothing, Fate::HomeNotMatched},
    {"a home change pass checks nothing further", [] { return readFacts(record("NOCALL", "X")); }, homeChange(), {},
     Need::Nothing, Fate::HomeNotMatched},
    {"D to the home question changes and stops asking",
     [] {
       LineFacts f = readFacts(record());
       // "D" is also a yes: this record's home BBS is changed as well, and the verdict tells the
       // run to stop asking.
       f.answer = 'D';
       return f;
     },
     homeChange(true), {}, Need::Nothing, Fate::HomeChanged, RejectReason::BadFormatting,
     [](const Verdict& v) { EXPECT_TRUE(v.stopAsking); }},
    {"N to the home question leaves it",
     [] {
       LineFacts f = readFacts(record());
       f.answer = 'N';
       return f;
     },
     homeChange(true), {}, Need::Nothing, Fate::HomeLeft},
    {"a delete filter takes the first selection held",
     [] { return readFacts(record()); }, filter(false, {"", "L~TOWN", "N~JOE", "", ""}), {}, Need::Nothing,
     Fate::Rejected, RejectReason::Filter, [](const Verdict& v) { EXPECT_EQ(v.filterStop, 2); }},
    {"selections match letter case exactly", [] { return readFacts(record()); },
     filter(false, {".na", "", "", "", ""}), {}, Need::Nothing, Fate::Ok},
    {"a keep filter of no selection takes every record", [] { return readFacts(record()); },
     filter(true, {"", "", "", "", ""}), {}, Need::Nothing, Fate::Rejected, RejectReason::Filter,
     [](const Verdict& v) { EXPECT_FALSE(v.filterStop); }},
    {"a keep filter keeps a record holding a selection, which then goes on", [] { return readFacts(record("NOCALL")); },
     filter(true, {".NA", "", "", "", ""}), {}, Need::Nothing, Fate::Rejected, RejectReason::BadCallsign,
     [](const Verdict& v) { EXPECT_EQ(v.filterStop, 1); }},
    {"a callsign without a digit", [] { return readFacts(record("NOCALL")); }, {}, {}, Need::Nothing, Fate::Rejected,
     RejectReason::BadCallsign},
    {"an empty callsign holds no digit",
     [] {
       LineFacts f = readFacts(record(""));
       f.line = "C~ Q~" + kHome + " \r";
       // The text is rebuilt from the handwritten line so that the two still agree; otherwise the
       // line would be skipped at check 3 before the digit check sees the empty callsign.
       f.record->text = f.line + " ";
       return f;
     },
     {}, {}, Need::Nothing, Fate::Rejected, RejectReason::BadCallsign},
    {"no home BBS", [] { return readFacts(record("N0CALL", "")); }, {}, {}, Need::Nothing, Fate::Rejected,
     RejectReason::HomeWithoutDigit},
    {"a bare home BBS asks for its completion", [] { return readFacts(record("N0CALL", "N0HUB")); }, {}, {},
     Need::HomeCompletion, Fate::Pending},
    {"no completion: rejected",
     [] {
       LineFacts f = readFacts(record("N0CALL", "N0HUB"));
       // A lookup that found nothing gives the callsign back as it was. Having no "." it is
       // rejected, where an unset completion would ask for the lookup again.
       f.completedHome = "N0HUB";
       return f;
     },
     {}, {}, Need::Nothing, Fate::Rejected, RejectReason::NoHierAddress},
    {"completed: repaired, stored and Ok with the stored text",
     [] {
       LineFacts f = readFacts(record("N0CALL", "N0HUB"));
       f.completedHome = kHome;
       return f;
     },
     {}, {}, Need::Nothing, Fate::Ok, RejectReason::BadFormatting, [](const Verdict& v) {
       EXPECT_EQ(v.repairedHome, kHome);
       // The line still holds the bare "N0HUB", so this text can only come from the repaired
       // record.
       EXPECT_EQ(v.shownText, lineOf(record()) + " ");
     }},
    {"blanks with no callbook go on", [] { return readFacts({"N0CALL", kHome, "", "", "", "", ""}); }, {}, {},
     Need::Nothing, Fate::Ok},
    {"blanks with the callbook ask for it", [] { return readFacts({"N0CALL", kHome, "", "", "", "", ""}); }, {},
     {false, false, true}, Need::Callbook, Fate::Pending},
    {"D once: never asked again", [] { return readFacts({"N0CALL", kHome, "", "", "", "", ""}); }, {},
     {false, true, true}, Need::Nothing, Fate::Ok},
    {"filled: the offer",
     [] {
       LineFacts f = readFacts({"N0CALL", kHome, "", "", "", "", ""});
       // The filled record is there but no answer is, so the verdict stops at the offer.
       f.filled = record();
       return f;
     },
     {}, {false, false, true}, Need::Answer, Fate::Pending, RejectReason::BadFormatting,
     [](const Verdict& v) { EXPECT_EQ(v.question, Question::FillBlanks); }},
    {"A to the offer stores and fills all from now",
     [] {
       LineFacts f = readFacts({"N0CALL", kHome, "", "", "", "", ""});
       f.filled = record();
       f.answer = 'A';
       return f;
     },
     {}, {false, false, true}, Need::Nothing, Fate::Ok, RejectReason::BadFormatting, [](const Verdict& v) {
       // The answers passed in stay as they are; the verdict only reports that the run should fill
       // without asking from here on.
       EXPECT_TRUE(v.fillStored && v.fillAllFromNow);
       EXPECT_EQ(v.shownText, lineOf(record()) + " ");
     }},
    {"N to the offer stores nothing",
     [] {
       LineFacts f = readFacts({"N0CALL", kHome, "", "", "", "", ""});
       f.filled = record();
       f.answer = 'N';
       return f;
     },
     {}, {false, false, true}, Need::Nothing, Fate::Ok, RejectReason::BadFormatting,
     [](const Verdict& v) { EXPECT_FALSE(v.fillStored || v.fillAllFromNow || v.neverAskFillFromNow); }},
    {"filling all stores without asking",
     [] {
       LineFacts f = readFacts({"N0CALL", kHome, "", "", "", "", ""});
       // No answer is given here: with fillAllBlanks on, the fill is stored without one.
       f.filled = record();
       return f;
     },
     {}, {true, false, true}, Need::Nothing, Fate::Ok, RejectReason::BadFormatting,
     [](const Verdict& v) { EXPECT_TRUE(v.fillStored); }},
};

TEST(PassJudgement, EachCheckDecidesOrAsksForWhatItNeeds) {
  for (const JudgementCase& c : kCases) {
    SCOPED_TRACE(c.what);
    const Verdict v = judgeLine(c.facts(), c.criteria, c.answers);
    EXPECT_EQ(v.need, c.need);
    EXPECT_EQ(v.fate, c.fate);
    // A verdict that rejects nothing still carries the default reason, which means nothing there,
    // so it is not compared.
    if (c.fate == Fate::Rejected) {
      EXPECT_EQ(v.reason, c.reason);
    }
    c.more(v);
  }
}

}  // namespace
}  // namespace wp
