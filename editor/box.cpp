/*
 * Draws a double-line frame by placing the cursor and writing there: the top edge, the two sides
 * row by row, then the bottom edge. The cursor is not put back afterwards, so a caller that needs
 * it elsewhere has to place it again.
 */
#include "editor/box.h"

#include <string>

namespace wp {

namespace {
constexpr char kUpperLeft = static_cast<char>(201);
constexpr char kHorizontal = static_cast<char>(205);
constexpr char kUpperRight = static_cast<char>(187);
constexpr char kVertical = static_cast<char>(186);
constexpr char kLowerLeft = static_cast<char>(200);
constexpr char kLowerRight = static_cast<char>(188);

// One horizontal edge: the corner, right - left lines, then the far corner
// written over the last line.
void edge(ScreenModel& screen, int row, int left, int right, char first, char last) {
  screen.locate(row, left);
  screen.write(std::string(1, first));
  // With left equal to right there is no line to draw, and the far corner overwrites the first.
  if (right > left) {
    screen.locate(row, left + 1);
    screen.write(std::string(static_cast<std::size_t>(right - left), kHorizontal));
  }
  screen.locate(row, right);
  screen.write(std::string(1, last));
}
}  // namespace

void drawBox(ScreenModel& screen, int top, int left, int bottom, int right) {
  edge(screen, top, left, right, kUpperLeft, kUpperRight);
  // From top 3 to bottom 6 the sides fill rows 4 and 5.
  for (int row = top + 1; row <= bottom - 1; ++row) {
    screen.locate(row, left);
    screen.write(std::string(1, kVertical));
    screen.locate(row, right);
    screen.write(std::string(1, kVertical));
  }
  edge(screen, bottom, left, right, kLowerLeft, kLowerRight);
}

}  // namespace wp
