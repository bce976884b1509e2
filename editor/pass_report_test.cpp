/*
 * Drives a PassReport with hand-made verdicts and compares the text that reaches the platform with
 * the expected lines. Order counts, since the recorded reports are compared as one list, and the
 * closing summary checks the counters behind them.
 */
#include "editor/pass_report.h"

#include <gtest/gtest.h>

#include "testing/reporting_platform.h"

namespace wp {
namespace {

// Ends in a blank and a CR, the two bytes the report trims from a record line; hence the size() -
// 2 in the expected texts.
const std::string kLine = "C~N0CALL Q~N0HUB.#NOCAL.CA.USA.NA O~910905 L~MODESTO \r";

Verdict rejected(RejectReason reason) {
  Verdict v;
  v.fate = Fate::Rejected;
  v.reason = reason;
  v.callsign = "N0CALL";
  v.record = {"N0CALL", "N0HUB.#NOCAL.CA.USA.NA", "910905", "", "", "", "MODESTO"};
  return v;
}

// Each verdict acted on is one line, ACTION SUBJECT: reason, with the
// record line once when the record left its file; the summary counts them.
TEST(PassReport, OneLinePerVerdictActedOnAndASummaryThatCountsThem) {
  Files files(".");
  ReportingPlatform pf(files);
  PassReport report(pf, "; tail");
  LineFacts facts{kLine};
  facts.recordRead = true;
  facts.record = ReadRecord{rejected(RejectReason::Old).record, kLine + " "};

  PassCriteria purge;
  purge.purgeByDate = true;
  purge.purgeDate = "910906";
  report.decided(rejected(RejectReason::Old), facts, purge);

  PassCriteria keep;
  keep.filterOn = keep.filterKeeps = true;
  // The empty selections are there to be left out: the reason must read ".USA or #SOCAL".
  keep.filterSelections = {".USA", "", "#SOCAL", "", ""};
  report.decided(rejected(RejectReason::Filter), facts, keep);
  PassCriteria drop = keep;
  drop.filterKeeps = false;
  Verdict held = rejected(RejectReason::Filter);
  // Counted from 1, so this is #SOCAL, the selection after the empty one.
  held.filterStop = 3;
  report.decided(held, facts, drop);

  Verdict changed = rejected(RejectReason::Old);
  // The reason is still Old, but the fate decides: this must count as a change and not as a second
  // purge.
  changed.fate = Fate::HomeChanged;
  changed.record.homeBoard = "N0NEW.#SOCAL.CA.USA.NA";
  report.decided(changed, facts, {});

  Verdict ok = changed;
  ok.fate = Fate::Ok;
  report.decided(ok, facts, {});
  Verdict skipped = ok;
  // Neither this fate nor KeptOnRequest below may add a line or a count.
  skipped.fate = Fate::SkippedNotFound;
  report.decided(skipped, facts, {});
  Verdict kept = ok;
  kept.fate = Fate::KeptOnRequest;
  report.decided(kept, facts, {});

  report.fileBusy("WP\\0L.WP");
  report.fileRead();
  report.summary();

  const std::vector<std::string> expected = {
      "purged N0CALL: last on 910905, before 910906 [" + kLine.substr(0, kLine.size() - 2) + "]",
      "filtered N0CALL: holds none of .USA or #SOCAL [" + kLine.substr(0, kLine.size() - 2) + "]",
      "filtered N0CALL: holds #SOCAL [" + kLine.substr(0, kLine.size() - 2) + "]",
      "changed N0CALL: home BBS N0HUB.#NOCAL.CA.USA.NA changed to N0NEW.#SOCAL.CA.USA.NA",
      "left WP\\0L.WP: another writer kept changing it; left for the next pass",
      "summary: records: 0 rejected, 1 purged, 2 filtered, 0 repaired, 1 changed, 0 filled, 1 passed; "
      "files: 1 read, 0 deleted, 1 left busy; tail",
  };
  EXPECT_EQ(pf.reports, expected);
}

}  // namespace
}  // namespace wp
