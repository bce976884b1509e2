#include "editor/pass_judgement.h"

#include <algorithm>
#include <string_view>

#include "common/wp_date.h"
#include "editor/pass_lines.h"
#include "editor/record_lookup.h"

namespace wp {

namespace {

// Plain loops: the values are a few bytes long, shorter than the call of
// a library search would pay for (every record is checked with them).
bool hasDigit(std::string_view s) {
  return std::any_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A "~" inside a value is a field tag where none belongs: bad formatting.
bool hasTilde(std::string_view s) {
  return std::any_of(s.begin(), s.end(), [](char c) { return c == '~'; });
}

// Whether a check decided the line or lets it go on to the next one.
enum class Step { Next, Decided };

struct Judging {
  const LineFacts& facts;
  const PassCriteria& criteria;
  const PassAnswers& answers;
  Verdict& v;

  Step decide(Fate fate) {
    v.fate = fate;
    return Step::Decided;
  }
  Step reject(RejectReason reason) {
    v.reason = reason;
    return decide(Fate::Rejected);
  }
  Step need(Need what) {
    v.need = what;
    return Step::Decided;
  }
  Step ask(Question question) {
    v.question = question;
    return need(Need::Answer);
  }
};

// 1. The callsign word of the line; a line without one is left alone.
Step takeLineCallsign(Judging& j) {
  std::optional<std::string> callsign = lineCallsign(j.facts.line);
  if (!callsign) return j.decide(Fate::SkippedNoCallsign);
  j.v.callsign = std::move(*callsign);
  return Step::Next;
}

// 2. A "~" in the first word: badly formatted, rejected without reading it.
Step rejectBadCallsignWord(Judging& j) {
  return hasTilde(j.v.callsign) ? j.reject(RejectReason::BadFormatting) : Step::Next;
}

// 3. The record, read afresh from its file; it must be this line's own, so
// that nothing belonging to another line is changed on its strength.
Step readOwnRecord(Judging& j) {
  if (!j.facts.recordRead) return j.need(Need::Record);
  const std::optional<ReadRecord>& read = j.facts.record;
  j.v.recordFound = read.has_value();
  if (!read || !isOwnRecord(read->text, j.facts.line)) return j.decide(Fate::SkippedNotFound);
  j.v.recordRead = true;
  j.v.record = read->record;
  j.v.shownText = read->text;
  j.v.old = j.criteria.purgeByDate && isLastOnBefore(j.v.record.lastOn, j.criteria.purgeDate);
  return Step::Next;
}

// 4. A "~" in any field: badly formatted.
Step rejectBadFields(Judging& j) {
  const WpRecord& r = j.v.record;
  for (const std::string* field : {&r.homeBoard, &r.lastOn, &r.expires, &r.name, &r.zip, &r.location})
    if (hasTilde(*field)) return j.reject(RejectReason::BadFormatting);
  return Step::Next;
}

// A record a criterion rejects goes, unless the operator, asked first,
// saves it.
Step rejectUnlessSaved(Judging& j, Criterion by, RejectReason reason) {
  if (!j.criteria.askFirst) return j.reject(reason);
  j.v.askedBy = by;
  if (!j.facts.answer) return j.ask(Question::DeleteOrSave);
  return *j.facts.answer == 'D' ? j.reject(reason) : j.decide(Fate::KeptOnRequest);
}

// 5. The date purge.
Step purgeOldRecord(Judging& j) {
  return j.v.old ? rejectUnlessSaved(j, Criterion::DatePurge, RejectReason::Old) : Step::Next;
}

// 6. The home BBS change: the part of the home BBS up to its first "." is
// compared with the old BBS and ".", exactly; a record of such a pass is
// not checked further.
Step changeHomeBoard(Judging& j) {
  const PassCriteria& c = j.criteria;
  if (!c.changeHome) return Step::Next;
  const std::string_view home = j.v.record.homeBoard;
  const std::size_t dot = home.find('.');
  const std::string_view board = dot == std::string_view::npos ? std::string_view() : home.substr(0, dot + 1);
  if (board != c.oldHomeBoard + ".") return j.decide(Fate::HomeNotMatched);
  if (c.askFirst) {
    if (!j.facts.answer) return j.ask(Question::ChangeHome);
    if (*j.facts.answer == 'D') {
      j.v.stopAsking = true;
    } else if (*j.facts.answer != 'Y') {
      return j.decide(Fate::HomeLeft);
    }
  }
  j.v.record.homeBoard = c.newHomeAddress;
  return j.decide(Fate::HomeChanged);
}

// 7. The filter: the first of the five selections the line holds decides;
// a keep filter rejects a line that holds none, a delete filter one that
// holds any.
Step applyFilter(Judging& j) {
  const PassCriteria& c = j.criteria;
  if (!c.filterOn) return Step::Next;
  for (int i = 0; i < 5 && !j.v.filterStop; ++i) {
    const std::string& sel = c.filterSelections[i];
    if (!sel.empty() && j.facts.line.find(sel) != std::string::npos) j.v.filterStop = i + 1;
  }
  const bool filterReject = c.filterKeeps ? !j.v.filterStop : j.v.filterStop.has_value();
  return filterReject ? rejectUnlessSaved(j, Criterion::Filter, RejectReason::Filter) : Step::Next;
}

// 8. A callsign holds a digit.
Step requireCallsignDigit(Judging& j) {
  return hasDigit(j.v.record.callsign) ? Step::Next : j.reject(RejectReason::BadCallsign);
}

// 9. A home BBS holds a digit.
Step requireHomeDigit(Judging& j) {
  return hasDigit(j.v.record.homeBoard) ? Step::Next : j.reject(RejectReason::HomeWithoutDigit);
}

// 10. A home BBS without a hierarchical address is completed from the
// lookup file (and stored), or the record is rejected.
Step completeHierAddress(Judging& j) {
  if (j.v.record.homeBoard.find('.') != std::string::npos) return Step::Next;
  if (!j.facts.completedHome) return j.need(Need::HomeCompletion);
  if (j.facts.completedHome->find('.') == std::string::npos) return j.reject(RejectReason::NoHierAddress);
  j.v.repairedHome = *j.facts.completedHome;
  j.v.record.homeBoard = *j.facts.completedHome;
  j.v.shownText = ownRecordText(j.v.record);
  return Step::Next;
}

// 11. Blank name, zip or location offered to the callbook; the filled
// record is stored when the run fills all, or when the operator says so.
Step fillBlankFields(Judging& j) {
  const WpRecord& r = j.v.record;
  if (!(r.name.empty() || r.zip.empty() || r.location.empty())) return Step::Next;
  if (!j.answers.callbookPresent || j.answers.neverAskFill) return Step::Next;
  if (!j.facts.filled) return j.need(Need::Callbook);
  j.v.record = *j.facts.filled;
  if (j.answers.fillAllBlanks) {
    j.v.fillStored = true;
  } else if (!j.facts.answer) {
    return j.ask(Question::FillBlanks);
  } else {
    const char answer = *j.facts.answer;
    j.v.fillAllFromNow = answer == 'A';
    j.v.neverAskFillFromNow = answer == 'D';
    j.v.fillStored = answer == 'A' || answer == 'Y';
  }
  if (j.v.fillStored) j.v.shownText = ownRecordText(j.v.record);
  return Step::Next;
}

// 12. Ok.
Step countOk(Judging& j) { return j.decide(Fate::Ok); }

using Check = Step (*)(Judging&);
constexpr Check kChecks[] = {
    takeLineCallsign, rejectBadCallsignWord, readOwnRecord, rejectBadFields,
    purgeOldRecord,   changeHomeBoard,       applyFilter,   requireCallsignDigit,
    requireHomeDigit, completeHierAddress,   fillBlankFields, countOk,
};

}  // namespace

Verdict judgeLine(const LineFacts& facts, const PassCriteria& criteria, const PassAnswers& answers) {
  Verdict v;
  Judging j{facts, criteria, answers, v};
  for (Check check : kChecks)
    if (check(j) == Step::Decided) break;
  return v;
}

std::string homeChangePrompt(const PassCriteria& criteria) {
  return "Change Home to " + criteria.newHomeAddress + " <Y>es <N>o <D>ont ask anymore ?";
}

}  // namespace wp
