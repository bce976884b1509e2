#pragma once
// The current record: looking it up in its White Pages file, the text of
// its display (seven numbered lines, or the not-found message), and putting
// that text on the screen.

#include <optional>
#include <string>

#include "editor/editor_state.h"

namespace wp {

// The not-found message: "Callsign - ", the callsign, " is not in the WP
// file at ", boardSign, CR LF.
std::string notFoundMessage(std::string_view callsign, const ParmsConfig& parms);

// Reads the file at `path` whole (a missing file is created empty) and looks
// for "C~" + callsign + " ". Found: the current record is emptied and read
// from the line, the last record text is set (the record text with its CR,
// then one blank), and true comes back. Not found: the not-found message
// goes into recordDisplay, tone(1000, 1) sounds, notFound is set, the
// current record keeps its fields, and false comes back. A callsign that has
// no file (no path) is not found, and no file is touched. File errors leave
// as DosError.
bool lookupRecord(EditorState& ed, std::string callsign, const std::optional<std::string>& path);

// The seven display lines of the current record into recordDisplay, unless
// notFound is set (the not-found message then stays).
void buildRecordDisplay(EditorState& ed);

// The seven display lines of a record, each label followed by its value and
// CR LF.
std::string recordDisplayText(const WpRecord& record);

// The last record text a record has when read from its own formatted line:
// the line without its LF (the CR stays), then one blank. It stands for a
// record that was never read from its file.
std::string ownRecordText(const WpRecord& record);

// Clears the screen and prints recordDisplay from row 3, column 1, followed
// by a line end.
void showRecord(EditorState& ed);

}  // namespace wp
