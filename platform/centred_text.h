#pragma once
// The one centring rule of both programs: a text centred on a row of the
// screen, as they show their prompts, titles, messages and progress.

#include <string_view>

#include "platform/terminal/screen_model.h"

namespace wp {

// The column at which a text of `length` characters starts when centred on
// the 80-column screen: 40 - length/2, rounded to the nearest integer, a half
// to the even one.
int centreColumn(int length);

// Blanks columns 1 to 79 of `row`. Column 80 is never written: a write
// there would leave the cursor past the end of the row (of the screen, on
// row 25).
void blankRow(ScreenModel& screen, int row);

// Writes the text on `row` from centreColumn(its length), without a line
// end; the cursor stays right after it. Nothing else of the row changes.
void writeCentred(ScreenModel& screen, int row, std::string_view text);

// A text alone in the middle of its row: the text cut to its first 78
// characters (the most a row holds between the two columns left free),
// blankRow, then writeCentred.
void showCentred(ScreenModel& screen, int row, std::string_view text);

}  // namespace wp
