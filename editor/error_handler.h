#pragma once
// The general error handler: the report of an error that ends the editor.
// It is reached from the catch around the main loop (or around an
// unattended activity: a pass from the command line, --find), so the failed
// operation is already abandoned.

#include <new>
#include <string_view>

#include "editor/editor_state.h"
#include "platform/system/dos_error.h"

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
// The error is also reported through the platform as one error line (the
// screen's message without its decoration): "Cant find PARMS.ZQ (ERROR #
// 53 File not found)", or "ERROR # " with the number and its words; then
// `detail` in brackets when one is given (what the
// failed operation concerned, for the journal of an unattended run; the
// screen never shows it). Returns the exit status.
int onError(EditorState& ed, int number, std::string_view detail = {});

// Runs `body` (returning the exit status) under the general error handler:
// a DosError is reported by its number (its text the detail), running out
// of memory as error 14, and a ProgramEnd ends the run with its status.
template <typename Body>
int underErrorHandler(EditorState& ed, Body&& body) {
  try {
    return body();
  } catch (const DosError& e) {
    return onError(ed, e.number(), e.what());
  } catch (const std::bad_alloc&) {
    return onError(ed, err::kOutOfMemory);
  } catch (const ProgramEnd& end) {
    return end.status;
  }
}

}  // namespace wp
