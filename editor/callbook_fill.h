#pragma once
// Filling the blank name, zip and location of a record from the callbook
// service. The record is changed in memory only; saving is left to the
// caller.

#include <string_view>

#include "common/board_writer.h"
#include "editor/editor_state.h"

namespace wp {

inline constexpr const char* kFindNotFileName = "FIND.NOT";

// True for the callsigns of the United States blocks, the only ones sent to
// the callbook: first character "N" or "W"; "A" with the first three
// characters before "ALZ"; "K" with the first three before "KZZ".
bool usCallsign(std::string_view callsign);

// Does nothing and returns false unless the callbook is present and the
// callsign is a United States one. Otherwise looks the callsign up (a
// service gone ends the program there), appends `recordText` (the record's
// last record text), one blank and CR LF to FIND.NOT through the writer when
// the callbook gave no name, lets each of name, zip and location that is
// empty or blank take the callbook's value, and returns true.
bool fillFromCallbook(Platform& pf, BoardWriter& writer, bool callbookPresent, WpRecord& record,
                      std::string_view recordText);

// The fill's two lines at the cursor: "CBlup " + the record text and a line
// end, then "N~" name " Z~" zip " L~" location without a line end.
void showFilled(ScreenModel& screen, const WpRecord& record, std::string_view recordText);

// The fill of the current record, on the record screen and at the Add
// prompt: the record's text is its last record text, or its own line when
// it has none; the two lines are shown when it was looked up.
void fillBlanksFromCallbook(EditorState& ed);

}  // namespace wp
