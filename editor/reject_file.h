#pragma once
// VARNEL.REJ, the reject file in the current directory: the line of every
// record a maintenance pass removed, oldest first, across passes and runs.
// One entry per record: its line up to and including its CR, then CR LF (so
// an entry ends with CR CR LF). Nothing else is written. Only the viewer
// ever deletes the file, and only when it is shorter than 20 bytes.

#include <string_view>

#include "common/board_writer.h"
#include "editor/editor_state.h"
#include "platform/files/files.h"

namespace wp {

inline constexpr const char* kRejectFileName = "VARNEL.REJ";
// A reject file shorter than this holds no entry worth showing.
inline constexpr int kRejectMinSize = 20;

// Appends the entry for one record line through the writer: the line up to
// and including its first CR (a line without a CR whole, less the LF that
// ends it), then CR LF. On disk when the call returns, so the file is
// complete after every rejection; a failure leaves as DosError before the
// caller removes the record.
void appendReject(BoardWriter& writer, std::string_view line);

// The viewer: lists the reject file in pages of 23 lines (a line ends at a
// CR; an LF right after it belongs to it) with the page prompt "<M>ore
// <S>tart over <Q>uit" after each page, after a key pressed while listing,
// and at the end. "M" goes on ("M" at the end sounds tone(2000,3) and lists
// from the first line again), "S" lists from the first line again, anything
// else leaves. A file shorter than 20 bytes (or none) is deleted, the tone
// sounds and noRejectNotice is set. Returns Next::MaintenanceMenu.
Next viewRejects(EditorState& ed);

}  // namespace wp
