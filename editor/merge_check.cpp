/*
 * Puts a record through the judgement of a maintenance pass before a merge stores it, with default
 * criteria and no callbook, so no question can come up. The one need left open is a bare home BBS:
 * it is looked up once and the line judged again. The caller's record changes only when the
 * verdict is Ok.
 */
#include "editor/merge_check.h"

#include "editor/pass_judgement.h"

namespace wp {

namespace {

std::string reasonOf(RejectReason reason) {
  switch (reason) {
    case RejectReason::BadFormatting: return "bad formatting";
    case RejectReason::BadCallsign: return "bad callsign";
    case RejectReason::HomeWithoutDigit: return "bad QTH data";
    case RejectReason::NoHierAddress: return "no hierarchical address";
    case RejectReason::Old:
    case RejectReason::Filter: break;  // no criterion in a check pass
  }
  return "rejected";
}

}  // namespace

std::optional<std::string> checkPassRejection(WpRecord& record, const HomeCompletion& completeHome) {
  std::string line = formatRecordLine(record);
  line.pop_back();  // up to and including its CR, as a snapshot's line
  LineFacts facts;
  facts.line = line;
  facts.recordRead = true;
  facts.record = ReadRecord{record, line + " "};
  const PassCriteria plain{};
  const PassAnswers answers{.fillAllBlanks = false, .neverAskFill = true, .callbookPresent = false};
  Verdict v = judgeLine(facts, plain, answers);
  if (v.need == Need::HomeCompletion) {
    // With an empty `completeHome` the bare callsign comes back, so "N0HUB" still has no "." and
    // the second judgement rejects it.
    facts.completedHome = completeHome ? completeHome(record.homeBoard) : record.homeBoard;
    v = judgeLine(facts, plain, answers);
  }
  if (v.fate == Fate::Rejected) return reasonOf(v.reason);
  if (v.fate != Fate::Ok) return "not kept by the check pass";
  if (v.repairedHome) record.homeBoard = *v.repairedHome;
  return std::nullopt;
}

}  // namespace wp
