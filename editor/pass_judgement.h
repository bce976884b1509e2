#pragma once
// The maintenance pass's judgement of one line of a file, apart from the
// screen, the keyboard and the files: a pure function of the line, the
// record as its file holds it now, the run's criteria and the answers given
// so far. It returns a verdict: the line's fate (skipped, rejected with its
// reason, kept or left on request, its home BBS changed or not matched, Ok),
// what was decided on the way (a home BBS repaired, blanks filled and
// stored), or what the judgement needs before it can go on: the record read
// afresh, the completion of a bare home BBS, the callbook's answer, or an
// answer to a question.
//
// The performer (maintenance_pass.h) gathers the facts the verdict asks
// for, one at a time, and judges the line again with them; it acts on what
// was decided as soon as it is decided (a repair is stored before the
// callbook is asked), so the same facts always give the same verdict.
//
// The checks, in the order they decide (the first that decides ends the
// line): 1 the callsign word of the line, 2 a "~" in it, 3 the record read
// afresh and its being this line's own, 4 a "~" in a field, 5 the date
// purge, 6 the home BBS change (a record of such a pass is not checked
// further), 7 the filter, 8 a digit in the callsign, 9 a digit in the home
// BBS, 10 the hierarchical address, 11 the blank-field fill, 12 Ok.

#include <optional>
#include <string>

#include "common/wp_file_set.h"
#include "editor/maintenance_state.h"

namespace wp {

// The record of a line as its file holds it now, and its record text as
// read (from "C~" up to its line feed, CR included, then one blank).
struct ReadRecord {
  WpRecord record;
  std::string text;
};

// What is known of one line so far.
struct LineFacts {
  std::string line;  // as the snapshot held it, up to and including its CR
  bool recordRead = false;
  std::optional<ReadRecord> record;          // when read: nothing, not found
  std::optional<std::string> completedHome;  // the home BBS as its lookup left it
  std::optional<WpRecord> filled;            // the record as the callbook fill left it
  std::optional<char> answer;                // to the line's one question, upper-cased
};

// What the run has answered so far, and whether the callbook is there.
struct PassAnswers {
  bool fillAllBlanks = false;
  bool neverAskFill = false;
  bool callbookPresent = false;
};

// The criterion of the pass that asks about a record.
enum class Criterion { DatePurge, HomeChange, Filter };

enum class Need { Nothing, Record, HomeCompletion, Callbook, Answer };
enum class Question { DeleteOrSave, ChangeHome, FillBlanks };

enum class Fate {
  Pending,            // a need is open
  SkippedNoCallsign,  // no callsign word: the line is left in its file
  SkippedNotFound,    // no record of its own: left, nothing else touched
  Rejected,           // logged to the reject file, then taken out of its file
  KeptOnRequest,      // a criterion would have rejected it; the operator saved it
  HomeNotMatched,     // a home BBS change pass: not a user of the old BBS
  HomeLeft,           // ... a user of it, left on request
  HomeChanged,        // ... a user of it, its home BBS replaced and stored
  Ok,                 // through every check
};

enum class RejectReason { BadFormatting, Old, Filter, BadCallsign, HomeWithoutDigit, NoHierAddress };

struct Verdict {
  Need need = Need::Nothing;
  Question question = Question::DeleteOrSave;  // with Need::Answer
  Criterion askedBy = Criterion::DatePurge;    // with Question::DeleteOrSave
  Fate fate = Fate::Pending;
  RejectReason reason = RejectReason::BadFormatting;  // with Fate::Rejected

  std::string callsign;      // the line's callsign word, tag and blanks off
  bool recordRead = false;   // the record was read (every reject but a bad callsign word)
  bool recordFound = false;  // the read found a record (its own or not)
  WpRecord record;           // as it stands: repaired, changed or filled
  std::string shownText;     // its last record text: as read, or as last stored
  bool old = false;          // the date purge is on and the record is old
  std::optional<int> filterStop;  // 1..5: the selection the filter test stopped at

  std::optional<std::string> repairedHome;  // step 10 completed the home BBS: store it
  bool fillStored = false;                  // step 11: store the filled record

  // What the line's answer changes for the rest of the run.
  bool stopAsking = false;       // "D" to the home BBS question
  bool fillAllFromNow = false;   // "A" to the fill offer
  bool neverAskFillFromNow = false;  // "D" to the fill offer
};

Verdict judgeLine(const LineFacts& facts, const PassCriteria& criteria, const PassAnswers& answers);

// The prompt of the home BBS question.
std::string homeChangePrompt(const PassCriteria& criteria);

}  // namespace wp
