#pragma once
// The report of a maintenance pass, built from its verdicts (never from
// what the screen shows), one line through Platform::report() for each
// verdict acted on, then one summary line. On the terminal report() does
// nothing; an unattended run prints each line on standard output. The form
// is documented in varnel(1), since scripts read it:
//
//   ACTION SUBJECT: REASON[ [RECORD LINE]]
//
// ACTION is one word: "rejected", "purged" (the date purge), "filtered"
// (the keep or delete filter), "repaired" (a bare home BBS completed),
// "changed" (the home BBS change), "filled" (blanks filled from the
// callbook and stored), for a record, SUBJECT its callsign; "deleted" (a
// file shorter than 20 bytes) and "left" (a file another writer kept
// changing), SUBJECT the file. A record removed from its file carries its
// line, as it went to VARNEL.REJ, in brackets. A record both repaired and
// filled has one line of each. Then:
//
//   summary: records: R rejected, P purged, F filtered, H repaired,
//   C changed, B filled, K passed; files: N read, D deleted, L left busy
//
// (one line), each count but "passed" and "read" that of the lines above
// with its word; "passed" counts the records that went through every
// check, "read" the files of the set that were there to read. The run may
// give the summary a tail (a dry run's "; dry run, nothing written").

#include <string>
#include <string_view>

#include "editor/pass_judgement.h"
#include "platform/platform.h"

namespace wp {

class PassReport {
 public:
  explicit PassReport(Platform& pf, std::string summaryTail = {}) : pf_(pf), summaryTail_(std::move(summaryTail)) {}

  // The line's fate (only those that act on the record are reported).
  void decided(const Verdict& v, const LineFacts& facts, const PassCriteria& criteria);
  void repaired(const Verdict& v);
  // The filled record stored; `asRead` is the record before the fill.
  void filled(const Verdict& v, const ReadRecord& asRead);
  void shortFileEntry(std::string_view path, std::string_view entry);
  void shortFileDeleted(std::string_view path);
  void fileBusy(std::string_view path);
  void fileRead() { ++filesRead_; }
  void summary();

 private:
  void line(std::string_view action, std::string_view subject, const std::string& reason,
            std::string_view recordLine = {});

  Platform& pf_;
  std::string summaryTail_;
  long rejected_ = 0, purged_ = 0, filtered_ = 0, repaired_ = 0, changed_ = 0, filled_ = 0, passed_ = 0;
  long filesRead_ = 0, filesDeleted_ = 0, filesLeft_ = 0;
};

}  // namespace wp
