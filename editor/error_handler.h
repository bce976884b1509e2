#pragma once
// The general error handler: the report of an error that ends the editor.
// It is reached from the catch around the main loop, so the failed
// operation is already abandoned.

#include <string_view>

#include "editor/editor_state.h"

namespace wp {

// The exit status of a run that ended with an error report, so that a
// script starting the editor notices.
inline constexpr int kErrorExitStatus = 1;

// Sounds the bell and writes the report from row 24, column 1 over whatever
// is on the screen:
//  - 52 and 53: "Cant find PARMS.ZQ" and two line ends, then the cursor at
//    row 25, column 1;
//  - any other number: a line end, then "*** Tesmar *** ERROR # > " and the
//    number; for 14 "Out of string space, filesize too large" follows at
//    once, with a line end.
// The error is also reported through the platform as one error line: its
// number and words, then `detail` in brackets when one is given (what the
// failed operation concerned, for the journal of an unattended run; the
// screen never shows it). Returns the exit status.
int onError(EditorState& ed, int number, std::string_view detail = {});

}  // namespace wp
