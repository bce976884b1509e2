#pragma once
// The double-line frame of code page 437 (201 205 187 / 186 / 200 205 188).

#include "platform/terminal/screen_model.h"

namespace wp {

// A frame whose corners stand at (top,left), (top,right), (bottom,left),
// (bottom,right). The inside is not cleared.
void drawBox(ScreenModel& screen, int top, int left, int bottom, int right);

}  // namespace wp
