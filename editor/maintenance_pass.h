#pragma once
// The maintenance pass: a walk over the White Pages file set, record by
// record, from the start letter to "Z". Every record's formatting is checked;
// a pass without a home BBS change also insists on a callsign with a digit
// and a home BBS with a hierarchical address (completed from the lookup file
// when it can be) and offers to fill blank name, zip and location fields from
// the callbook. On top, the pass carries at most one criterion of the
// maintenance menu: a date purge, a keep/delete filter, or a home BBS change.
//
// A record that fails is rejected: reported on the screen, appended to
// VARNEL.REJ (closed again at once) and only then removed from its file, so
// that at every moment each record is in its White Pages file, in the reject
// file, or in both.
//
// A file shorter than 20 bytes is not checked but deleted; each of its
// lines that holds any text is appended to VARNEL.REJ first, since a whole
// record fits in 19 bytes.
//
// The lines to check come from a snapshot of each file taken when the pass
// opens it; every record is read afresh from the file on disk, and every
// change is written back at once, without confirmation (passRunning is set).
// A dry run (ed.dryRun) writes none of them, nor anything else.
//
// What the pass writes of a line that is rejected, repaired, changed or
// filled is reported through the platform as one line (an unattended run
// prints it); so is every entry of a short file, and the summary.
//
// The pass acts on a line only when it stands for a record of its own:
//  - a line from which no callsign word can be taken (an empty line, a line
//    that starts with three blanks, a line without a blank) is reported as
//    " Skipped, no callsign" and left in its file;
//  - a line whose first word finds no record, or finds a record whose text is
//    not this line's own (another line holds the same callsign and came
//    first, or holds it inside its text), is reported as " Skipped, not found"
//    and left in its file, so that nothing belonging to another line is
//    changed or removed on the strength of it.
// A rejected record leaves its file as the whole line that was logged, found
// by its exact text at the start of a line, never by a key that another line
// might hold as well; in a file the editor wrote, that is the very line the
// callsign's key finds. A line that is no longer in its file is not looked
// for elsewhere.

#include <optional>
#include <string>

#include "editor/editor_state.h"

namespace wp {

// The state of one pass (the editor-wide part lives in EditorState).
struct PassState {
  long cleanedCount = 0;  // records rejected, plus records stored after the fill offer
  long okCount = 0;       // records that went through all checks
  int fileNumber = 0;     // group counter of the current file (9 in the SMALL format)
  std::string filePath;
  std::string recordLine;    // the line as it stood in the snapshot, CR included
  std::string lineCallsign;  // from the line's first word
  std::optional<int> filterStop;  // 1..5: the selection the filter test stopped at
  bool reportLine = false;        // the line's record was rejected, repaired, changed or filled
  int busyFiles = 0;              // left for the next pass: they kept changing under its write
};

// What became of one line of the snapshot.
enum class LineResult {
  Done,      // go on to the pause check between records
  SkipFile,  // the record could not be read: go on with the next file
};

// Runs a pass with ed.criteria and ed.startLetter as the maintenance menu set
// them. Ends in the main menu: after the summary, or at once when the
// operator quits at a pause. File errors outside the pass's own rule leave as
// DosError for the general handler.
Next runMaintenancePass(EditorState& ed);

// The check of ps.recordLine: twelve steps in order (the callsign word, a
// "~" in it, the record read afresh, a "~" in a field, the date purge, the
// home BBS change, the filter, a digit in the callsign, a digit in the home
// BBS, the hierarchical address, the blank-field fill, Ok), each of which
// may be the last for the line.
LineResult checkRecord(EditorState& ed, PassState& ps);

// Why a record is rejected: bad formatting found in the line's first word
// (the record is not read), or any other reason (the record was read).
enum class RejectKind { BadFormatUnread, Read };

// Reports, logs and removes the current record, then pauses one second.
void rejectRecord(EditorState& ed, PassState& ps, RejectKind kind);

}  // namespace wp
