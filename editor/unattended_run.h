#pragma once
// What an unattended activity of the editor (a pass from the command line,
// --find) checks before it reads the set.

#include <string>

#include "editor/editor_state.h"
#include "platform/system/dos_error.h"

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

}  // namespace wp
