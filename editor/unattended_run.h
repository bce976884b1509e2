#pragma once
// The general error handler around an unattended activity of the editor
// (a pass from the command line, --find): the same handler as around the
// main loop, so an error is shown, reported through the platform as one
// error line, and ends the run with status 1.

#include <new>

#include "editor/editor_state.h"
#include "editor/error_handler.h"
#include "platform/dos_error.h"

namespace wp {

// An unattended activity stops with error 76 (path not found) when the White
// Pages directory of PARMS.ZQ is not there (a board moved, a file system not
// mounted): read file by file, the set would just look empty, and a pass from
// a timer would end in success having seen nothing.
inline void requireWpDirectory(EditorState& ed) {
  const std::string& dir = ed.parms.wpDir;
  if (!dir.empty() && !ed.files().isDirectory(dir))
    throw DosError(err::kPathNotFound, "no White Pages directory " + dir);
}

// Runs `body` (returning the exit status) under the general error handler.
template <typename Body>
int runUnattended(EditorState& ed, Body&& body) {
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
