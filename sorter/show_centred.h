#pragma once
// The sorter's way of putting a text in the middle of a row.

#include <string_view>

#include "platform/terminal/screen_model.h"

namespace wp {

// Blanks columns 1 to 79 of `row` (column 80 stays as it is), then writes
// the text, cut to its first 78 characters, from centreColumn(its length),
// without a line end. The cursor stays right after the text.
void showCentred(ScreenModel& screen, std::string_view text, int row);

}  // namespace wp
