#pragma once
// Filling the blank name, zip and location of the current record from the
// callbook service. The record is changed in memory only; saving is left to
// the caller.

#include <string_view>

#include "editor/editor_state.h"

namespace wp {

inline constexpr const char* kFindNotFileName = "FIND.NOT";

// True for the callsigns of the United States blocks, the only ones sent to
// the callbook: first character "N" or "W"; "A" with the first three
// characters before "ALZ"; "K" with the first three before "KZZ".
bool usCallsign(std::string_view callsign);

// Does nothing unless callbookPresent is set and the callsign is a United
// States one. Otherwise looks the callsign up (a service gone ends the
// program there), appends the last record text, one blank and CR LF to
// FIND.NOT when the callbook gave no name, lets each of name, zip and
// location that is empty or blank take the callbook's value, and writes at
// the cursor "CBlup " + the last record text and a line end, then "N~" name
// " Z~" zip " L~" location without a line end.
void fillBlanksFromCallbook(EditorState& ed);

}  // namespace wp
