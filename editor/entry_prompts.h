#pragma once
// The two prompts that lead from the main menu to the record screen: the
// Find/Edit prompt (look a callsign up) and the Add prompt (a new record for
// a callsign). Both take the typed callsign with blanks off both ends and
// upper-cased, and fix its White Pages file before the record screen opens.
//
// A callsign that has no file (wpFileName gives nothing) touches no file and
// never ends the editor: at the Find/Edit prompt it is not found (message
// and tone, then the prompt again); at the Add prompt it is refused with the
// same tone and the Add prompt asks again.

#include <string>

#include "editor/editor_state.h"

namespace wp {

// The Find/Edit prompt from its first step: title box, row 25 emptied, then
// the reading step at row 25, column 25. The screen is never cleared, so
// what stands above the box stays visible.
Next findPrompt(EditorState& ed);

// The Find/Edit prompt at its reading step: "? " at the cursor as it
// stands, then the callsign read. An empty entry asks again at row 25,
// column 25.
Next findPromptRead(EditorState& ed);

// The Add prompt: a new record with the board's home BBS and today's date,
// filled from the callbook, shown on the record screen without a lookup.
Next addPrompt(EditorState& ed);

// The home BBS of a new record: boardSign, ".", boardHierAddr with one
// leading and one trailing "." removed.
std::string newRecordHomeBoard(const ParmsConfig& parms);

// A date as YYMMDD (the last two digits of the year).
std::string yymmdd(const Date& date);

}  // namespace wp
