#pragma once
// What the maintenance pass shows and asks: its progress lines in the work
// area, the questions on the two bottom rows, the pause between records and
// the summary. The pass's decisions are maintenance_pass.cpp's.

#include <string_view>

#include "editor/maintenance_pass.h"

namespace wp {

// The pass's first screen: cleared, the stop hint on row 25, the cursor on
// row 24.
void showPassStart(EditorState& ed);

// One piece of a progress line at the cursor.
void writeLine(EditorState& ed, std::string_view text);

// The criterion of the pass that asks about a record.
enum class Criterion { DatePurge, HomeChange, Filter };

// Asks about the current record on the two bottom rows while the progress
// lines stay above, with a tone; returns the key, upper-cased. A filter
// question then blanks row 24 for the answer's report.
char askAboutRecord(EditorState& ed, PassState& ps, std::string_view prompt, Criterion askedBy);
// The answer to "<D>elete <S>ave": asked when the criteria ask first, true
// for "D" (and when they do not ask).
bool confirmDelete(EditorState& ed, PassState& ps, Criterion askedBy);
// The report for a record kept on request, then a one-second pause.
void keptOnRequest(EditorState& ed, PassState& ps);
// The report for a line the pass does not act on.
void skippedLine(EditorState& ed, PassState& ps, std::string_view why);
// The offer to fill blank fields from the callbook (in the progress line);
// returns the key, upper-cased.
char offerFill(EditorState& ed);

// Between records: a waiting key pauses the pass. True when the operator
// quits.
bool quitAtPause(EditorState& ed);

// The summary, a few seconds to read it (a key ends the wait at once and is
// consumed).
void showSummary(EditorState& ed, const PassState& ps);

}  // namespace wp
