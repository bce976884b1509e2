#pragma once
// The maintenance pass: a walk over the White Pages file set, record by
// record, from the start letter to "Z", each line judged (pass_judgement.h)
// and the verdict performed: the line kept, rejected, repaired, changed or
// filled. The performer has two faces (PassFace): the screens, which draw
// and ask as the maintenance menu's pass always did (pass_screen.h), and the
// unattended run, which draws nothing and is asked nothing (its answers are
// the options it was started with). Whatever the face, the pass reports
// each verdict acted on and its summary through the platform (pass_report.h),
// and writes every change through the BoardWriter it is given, never
// knowing whether the writer writes.
//
// A record that fails is rejected: its line is appended to VARNEL.REJ and
// only then removed from its file (by its exact text), so that at every
// moment each record is in its White Pages file, in the reject file, or in
// both. A file shorter than 20 bytes is not checked but deleted (under the
// board lock, and only when still short then); each of its lines that holds
// any text goes to VARNEL.REJ first. A missing file is left missing.
//
// The lines to check come from a snapshot of each file taken when the pass
// opens it; every record is read afresh through the writer (so a dry run
// reads what it would have left), the file read again only when it changed
// (visited_file.h), and every change is written at once.
// An error while a file is read, or while a record is read, skips the rest
// of that file; a file a writer without the lock kept changing under the
// pass's own write is left for the next pass. Other errors leave as DosError.

#include <optional>
#include <string>

#include "common/board_writer.h"
#include "editor/editor_state.h"
#include "editor/pass_judgement.h"

namespace wp {

class PassReport;

// What the performer asks of its face, in the order a line meets it.
class PassFace {
 public:
  virtual ~PassFace() = default;
  virtual void passStarts() {}
  // A file of the set about to be read, by its file number (its group, 9
  // for every file of the SMALL format).
  virtual void fileStarts(int fileNumber) { (void)fileNumber; }
  // The line's one question; returns the answer, upper-cased.
  virtual char answer(const Verdict& v, const LineFacts& facts) = 0;
  // A bare home BBS completed (home BBS as the lookup left it).
  virtual std::string completeHome(const std::string& homeBoard) = 0;
  // The record with its blanks filled from the callbook (FIND.NOT written
  // through the writer when the callbook has no name).
  virtual WpRecord fillBlanks(const WpRecord& record, std::string_view shownText) = 0;
  // Before the store of a repair, of a fill, of the line's fate.
  virtual void repaired(const Verdict&) {}
  virtual void filled(const Verdict&, const LineFacts&) {}
  virtual void decided(const Verdict& v, const LineFacts& facts, long okCount) = 0;
  // After the line's fate was written.
  virtual void settled(const Verdict&) {}
  virtual void fileBusy(const std::string& path) { (void)path; }
  // Between records: true when the operator quits the pass.
  virtual bool quitAtPause() { return false; }
  virtual void summary(long cleanedCount, long okCount) { (void)cleanedCount, (void)okCount; }
};

// One pass: its criteria and run-long answers (the editor's maintenance
// state, which the pass's answers change), where it writes, its face and
// its report.
struct PassSetup {
  EditorState& ed;
  BoardWriter& writer;
  PassFace& face;
  PassReport& report;
};

// Runs the pass from ed.maintenance.startLetter (a code outside "A".."Z"
// is made "A"). False when the operator quit at a pause (no summary).
bool performPass(const PassSetup& setup);

// The maintenance menu's pass: the screens, writing through ed.writer().
// Ends in the main menu.
Next runMaintenancePass(EditorState& ed);

}  // namespace wp
