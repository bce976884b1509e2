#pragma once
// A text centred on a row of the screen, as both programs show their
// prompts, titles and messages.

#include <string_view>

#include "platform/terminal/screen_model.h"

namespace wp {

// Blanks columns 1 to 79 of `row`. Column 80 is never written: a write
// there would leave the cursor past the end of the row (of the screen, on
// row 25).
void blankRow(ScreenModel& screen, int row);

// Writes the text on `row` from centreColumn(its length), without a line
// end; the cursor stays right after it. Nothing else of the row changes.
void writeCentred(ScreenModel& screen, int row, std::string_view text);

// blankRow, then writeCentred.
void showCentredOnBlankRow(ScreenModel& screen, int row, std::string_view text);

}  // namespace wp
