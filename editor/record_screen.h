#pragma once
// The record screen: the current record shown as seven numbered lines and
// the single-key commands on it (edit a line, callbook fill, save, delete,
// another callsign, quit), and the write-back of a record to its file.
// Every change stays in memory until it is saved.

#include <optional>
#include <string_view>

#include "common/wp_file_set.h"
#include "editor/editor_state.h"

namespace wp {

// Shows the record (screen cleared, recordDisplay from row 3). After a
// failed lookup it clears notFound and goes to the dispatcher, which leads
// to the Find/Edit prompt. Otherwise it reads one command and returns where
// to go: the record screen again after a change, the main menu, or the
// Find/Edit prompt.
Next recordScreen(EditorState& ed);

// The save of the current record to ed.recordPath, stored or removed
// (SaveKind, as storeRecordLine takes it), after its confirmation: "Are you
// sure you wish to record this file ?" or, for a removal, with the bell,
// "Are you sure you want to delete this file ? ". A write empties the
// current record and goes through the editor's board writer; the answer
// decides where the editor goes next (the main menu, or the record screen
// after a re-read). A record without a path (a callsign that has no file)
// is never written.
Next saveRecord(EditorState& ed, SaveKind kind);

}  // namespace wp
