#pragma once
// The maintenance menu: the entry to the work on the whole file set. From it
// the operator starts the plain check pass (after the start-letter
// question), sets up one of three criteria for a pass (date purge,
// keep/delete filter, home BBS change), or reads the reject file.
//
// Every criteria dialog loops on itself until it is confirmed with "A" (ask
// before each deletion or change) or "Y" (do not ask), or left with "Q". A
// confirmed dialog hands over to the pass (Next::MaintenancePass). Typed
// entries are taken whole, as typed: commas and quotation marks are part of
// the text.

#include "editor/editor_state.h"

namespace wp {

// Switches the four criteria flags off (the texts keep their values), draws
// the menu and acts on one key: "Q" main menu, "B" start letter then the
// pass, "R" the reject viewer, "D"/"F"/"H" the dialogs; any other key shows
// the menu again.
Next maintenanceMenu(EditorState& ed);

// The date purge dialog: Next::MaintenancePass, or Next::MainMenu at "Q".
// It takes a six-digit YYMMDD date up to today (isPurgeDateAllowed); any
// other entry brings the tone and the entry again.
Next askPurgeDate(EditorState& ed);
// The keep/delete filter dialog: Next::MaintenancePass, or Next::MainMenu at
// "Q".
Next askFilter(EditorState& ed);
// The home BBS change dialog: Next::MaintenancePass, or Next::MaintenanceMenu
// at "Q".
Next askHomeChange(EditorState& ed);

}  // namespace wp
