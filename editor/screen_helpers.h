#pragma once
// The pieces every editor screen is built from: the centred prompt on row 25,
// the boxed title on rows 16 to 18, and the banner. None of them restores the
// cursor: it stands right after the text written.

#include <string_view>

#include "editor/editor_state.h"

namespace wp {

// Blanks row 25 in columns 1..79, then writes the text centred on it.
void showPrompt(ScreenModel& screen, std::string_view text);
// Blanks rows 16..18 in columns 1..79; unless the text is empty, draws the
// box (16,3)-(18,77) and writes the text centred on row 17.
void showTitle(ScreenModel& screen, std::string_view text);
// The banner on rows 1, 2 and 8 (the capacity-format message, then a line end).
void showBanner(EditorState& ed);
// The cursor as it stands becomes the place output goes on from after a
// prompt or a question.
void rememberCursor(EditorState& ed);

}  // namespace wp
