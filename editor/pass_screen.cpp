/*
 * Shows a maintenance pass on the screen and collects the operator's answers. Hints stand on row
 * 25 while progress is printed from row 24, so passStarts(), the record questions and
 * quitAtPause() put the cursor back at the start of row 24 after writing a hint. answer() asks
 * what a verdict leaves open, decided() shows its outcome, and settled() holds the screen long
 * enough to read it. Whether facts.answer is set tells the later steps that a question has already
 * put something on the screen.
 */
#include "editor/pass_screen.h"

#include <string>

#include "common/byte_text.h"
#include "editor/callbook_fill.h"
#include "editor/hier_lookup.h"
#include "editor/screen_helpers.h"

namespace wp {

namespace {
constexpr std::string_view kStopHintStart = "  Hit any key to stop                   ";
// The closing blanks overwrite the end of the longer pause question that this hint replaces.
constexpr std::string_view kStopHintResume = "  Hit any key to stop                  ";
constexpr std::string_view kWaitHint = "  Hit any key & wait to stop     ";
constexpr std::string_view kPauseHint = "  Hit any key to continue or <Q>uit   ";
constexpr std::string_view kDeleteSave = "<D>elete <S>ave";
constexpr std::string_view kSaved = "Saved              ";
constexpr std::string_view kFillOffer =
    "  ************    Fill blanks  <Y>es <N>o <A>ll <D>ont ask again ? ";
constexpr std::string_view kBadFormatting = " Rejected bad formatting ";
constexpr std::string_view kSkippedNoCallsign = " Skipped, no callsign";
constexpr std::string_view kSkippedNotFound = " Skipped, not found";
// How long the summary stays before the main menu (a key ends it at once).
constexpr double kSummarySeconds = 5;

// Asks about the record on the two bottom rows while the progress lines
// stay above, with a tone; a filter question then blanks row 24 for the
// answer's report.
char askAboutRecord(EditorState& ed, std::string_view line, std::string_view prompt, Criterion askedBy) {
  ScreenModel& screen = ed.screen();
  showPrompt(screen, " ");
  screen.locate(25, 1);
  screen.write(line);
  screen.locate(24, 1);
  screen.write(prompt);
  ed.pf.tone(2000, 3);
  const char answer = upperKey(ed.pf.waitKey());
  showPrompt(screen, "");
  screen.locate(25, 10);
  screen.write(kWaitHint);
  screen.locate(24, 1);
  if (askedBy == Criterion::Filter) {
    screen.print(std::string(70, ' '));
    // Printing the blanks moved the cursor, and the answer's report must start at column 1.
    screen.locate(24, 1);
  }
  return answer;
}

void skipped(EditorState& ed, std::string_view why, std::string_view line) {
  ed.screen().print(why);
  ed.screen().print(line);
  rememberCursor(ed);
}

}  // namespace

void ScreenPassFace::passStarts() {
  ScreenModel& screen = ed_.screen();
  screen.clear();
  screen.locate(25, 10);
  screen.write(kStopHintStart);
  // The cursor is left here and not after the hint, because progress is printed from where it
  // stands.
  screen.locate(24, 1);
}

// Returns the operator's key in upper case, or 0 when the verdict holds none of the questions
// listed. The delete and home questions use the two bottom rows; the fill offer is printed in the
// running text and sounds no tone.
char ScreenPassFace::answer(const Verdict& v, const LineFacts& facts) {
  switch (v.question) {
    case Question::DeleteOrSave:
      return askAboutRecord(ed_, facts.line, kDeleteSave, v.askedBy);
    case Question::ChangeHome:
      // Every record a home BBS change compares lists its callsign.
      ed_.screen().print(v.record.callsign);
      return askAboutRecord(ed_, facts.line, homeChangePrompt(ed_.maintenance.criteria), Criterion::HomeChange);
    case Question::FillBlanks:
      ed_.screen().print(kFillOffer);
      return upperKey(ed_.pf.waitKey());
  }
  return 0;
}

std::string ScreenPassFace::completeHome(const std::string& homeBoard) {
  std::string home = homeBoard;
  lookupHierAddress(ed_, writer_, home);
  return home;
}

// Works on a copy and returns it whether or not the callbook fill succeeds; only a successful fill
// is shown.
WpRecord ScreenPassFace::fillBlanks(const WpRecord& record, std::string_view shownText) {
  WpRecord filled = record;
  if (fillFromCallbook(ed_.pf, writer_, ed_.callbookPresent, filled, shownText))
    showFilled(ed_.screen(), filled, shownText);
  return filled;
}

void ScreenPassFace::repaired(const Verdict& v) {
  ed_.screen().print("Repaired Bad QTH data " + *v.repairedHome);
}

void ScreenPassFace::filled(const Verdict&, const LineFacts& facts) {
  // Stored without a question: the line the fill left open is ended.
  if (!facts.answer) ed_.screen().newLine();
}

void ScreenPassFace::rejected(const Verdict& v, const LineFacts& facts) {
  ScreenModel& screen = ed_.screen();
  // Date and filter removals print nothing in this switch; their words follow below, from v.old
  // and the criteria in force.
  switch (v.reason) {
    case RejectReason::BadFormatting:
      screen.print(kBadFormatting);
      break;
    case RejectReason::BadCallsign:
      screen.print("Rejected " + facts.line + " Bad callsign");
      break;
    case RejectReason::HomeWithoutDigit:
      screen.print("Rejected " + facts.line + " Bad QTH data");
      break;
    case RejectReason::NoHierAddress:
      screen.print("Rejected Bad QTH data");
      screen.print(facts.line);
      break;
    case RejectReason::Old:
    case RejectReason::Filter:
      break;
  }
  const PassCriteria& c = ed_.maintenance.criteria;
  if (v.old && v.recordRead) screen.print("Rejected as old");
  if (c.filterOn) {
    std::string text = "Rejected ";
    // filterStop counts from 1: a stop of 3 prints filterSelections[2]. Without a stop the text
    // stays "Rejected ".
    if (v.filterStop) text += c.filterSelections[*v.filterStop - 1];
    screen.print(text);
  }
  screen.print(facts.line);
  rememberCursor(ed_);
}

// A record that did not match gets its callsign and no more. For the other two fates row 24 tells
// the outcome and row 23 the detail: the line left as it was, or the new address.
void ScreenPassFace::homeDecided(const Verdict& v, const LineFacts& facts) {
  ScreenModel& screen = ed_.screen();
  if (!facts.answer) screen.print(v.record.callsign);  // listed before its question otherwise
  if (v.fate == Fate::HomeNotMatched) return;
  screen.locate(24, 1);
  if (v.fate == Fate::HomeLeft) {
    screen.print("Left this file unchanged");
    screen.locate(23, 1);
    screen.print(facts.line);
    return;
  }
  screen.print("Changed this hierarchical address ");
  screen.print(facts.line);
  screen.locate(23, 1);
  screen.print("To " + v.record.homeBoard);
}

void ScreenPassFace::decided(const Verdict& v, const LineFacts& facts, long okCount) {
  ScreenModel& screen = ed_.screen();
  switch (v.fate) {
    case Fate::SkippedNoCallsign:
      skipped(ed_, kSkippedNoCallsign, facts.line);
      break;
    case Fate::SkippedNotFound:
      // The lookup's own sound for a callsign it did not find.
      if (!v.recordFound) ed_.pf.tone(1000, 1);
      skipped(ed_, kSkippedNotFound, facts.line);
      break;
    case Fate::Rejected:
      rejected(v, facts);
      break;
    case Fate::KeptOnRequest:
      screen.print(kSaved);
      screen.print(facts.line);
      break;
    case Fate::HomeNotMatched:
    case Fate::HomeLeft:
    case Fate::HomeChanged:
      homeDecided(v, facts);
      break;
    case Fate::Ok:
      // Written in pieces: the same cells as one text, without building it.
      screen.write("Ok ");
      // okCount does not yet include this record: with 41 passed before it, this one shows as 42.
      screen.print(numberShown(okCount + 1));
      screen.write(std::to_string(fileNumber_));
      screen.print(v.shownText);
      rememberCursor(ed_);
      break;
    // An open verdict has nothing to show. It is named here instead of falling to a default, so a
    // compiler can warn when a new fate is not handled.
    case Fate::Pending:
      break;
  }
}

// Passed, skipped and unmatched records go on without a pause, so a long file is not held up at
// each line.
void ScreenPassFace::settled(const Verdict& v) {
  // Every removal, change, record kept and record left on request is
  // followed by a pause of a second, which a key ends early.
  const bool pauses = v.fate == Fate::Rejected || v.fate == Fate::KeptOnRequest || v.fate == Fate::HomeLeft ||
                      v.fate == Fate::HomeChanged;
  if (pauses) ed_.pf.pause(1);
}

void ScreenPassFace::fileBusy(const std::string& path) {
  ed_.screen().print(path + " busy, left for the next pass");
}

// The first key only halts the pass; the next one decides, q or Q ending it and another key
// resuming. With no key waiting it returns at once and leaves the screen as it is.
bool ScreenPassFace::quitAtPause() {
  if (!ed_.pf.pollKey()) return false;
  ScreenModel& screen = ed_.screen();
  screen.locate(25, 10);
  screen.write(kPauseHint);
  if (upperKey(ed_.pf.waitKey()) == 'Q') return true;
  screen.locate(25, 10);
  screen.write(kStopHintResume);
  screen.locate(24, 1);
  return false;
}

void ScreenPassFace::summary(long cleanedCount, long okCount) {
  ScreenModel& screen = ed_.screen();
  screen.clear();
  ed_.pf.bell();
  showTitle(screen, " Found & cleaned up " + std::to_string(cleanedCount) + " lines , You have " +
                        std::to_string(okCount) + " WPage files");
  showPrompt(screen, "Hit any key to proceed");
  ed_.pf.pause(kSummarySeconds);
  // Takes the key that may have ended the pause, so it is not read later as a menu choice.
  ed_.pf.pollKey();
}

}  // namespace wp
