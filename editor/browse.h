#pragma once
// Browsing: the whole White Pages set in visiting order, letter "A" (or the
// start letter) to "Z", each letter's files in group order ("0" alone in the
// SMALL format, "0" to "9" otherwise). Every record line is written with the
// group character of its file in front. Paging after 23 lines unless the
// operator chose <A>ll; a key pressed while listing pauses it. Browsing only
// reads the files: a file that is missing or cannot be opened or read is
// skipped without a message (the listing's local error rule).
//
// An interrupted file is resumed where it stopped: after <M>enu at the pause
// prompt and after a non-letter at "Enter last letter of call ?", the
// listing goes on with the line after the last one shown.

#include "editor/editor_state.h"

namespace wp {

// The listing from ed.listing.fromLetter, entered after the dispatcher's
// hand-over for "L" (counts zeroed, screen cleared, "Hit any key to stop" on
// row 25, cursor at row 1, column 1). Leaves to Next::MainMenu,
// Next::Dispatch (<S>tart over: menuKey "L"), or Next::FindPromptRead (<E>dit:
// menuKey "E", the cursor at row 25, column 55 after "What call do you wish
// to edit").
Next startListing(EditorState& ed);

}  // namespace wp
