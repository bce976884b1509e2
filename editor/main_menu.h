#pragma once
// The main menu and its dispatcher. Every activity of the editor ends by
// coming back here, either to the menu drawn anew (Next::MainMenu) or to the
// dispatcher acting on the current menuKey (Next::Dispatch).

#include "editor/editor_state.h"

namespace wp {

// Empties the current record, draws the banner, the
// title box and the menu line, reads one key into menuKey (upper-cased) and
// goes to the dispatcher.
Next showMainMenu(EditorState& ed);

// Acts on menuKey without drawing the menu: "F" is "E"; "Q" ends the editor
// (screen cleared, cursor at row 25, column 1); "L" prepares and starts the
// listing; "A", "E" and "C" go to their activities; anything else draws the
// main menu again.
Next dispatchMenuKey(EditorState& ed);

}  // namespace wp
