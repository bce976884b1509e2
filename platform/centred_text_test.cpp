/*
 * Checks the rounding of centreColumn by itself, then showCentred on a screen filled with x, where
 * any cell wrongly changed or left behind shows up in the row's text.
 */
#include "platform/centred_text.h"

#include <gtest/gtest.h>

#include <string>

namespace wp {
namespace {

TEST(CentreColumn, RoundsHalfToEven) {
  const struct {
    // Lengths 27 and 29 give 26.5 and 25.5, and both go to the even 26.
    int length, column;
  } cases[] = {{0, 40},  {1, 40},  {20, 30}, {27, 26}, {29, 26}, {50, 15}, {52, 14},
               {53, 14}, {54, 13}, {55, 12}, {60, 10}, {61, 10}, {66, 7},  {78, 1}};
  for (const auto& c : cases) EXPECT_EQ(centreColumn(c.length), c.column) << "length " << c.length;
}

TEST(CentredText, BlanksColumnsOneTo79AndCentresByTheRoundingRule) {
  const struct {
    int row;
    std::string text;
    int column;  // where the text starts
  } cases[] = {
      {25, "Press any key", 34},  // 40 - 6.5 = 33.5, to the even 34
      {17, "AB", 39},
      {1, "", 40},
      {12, std::string(78, 'T'), 1},
      {12, std::string(78, 'T') + "CUT", 1},  // only the first 78 are shown
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    ScreenModel screen;
    for (int r = 1; r <= ScreenModel::kRows; ++r) {
      screen.locate(r, 1);
      // Row 25 stops at column 79, because a write in its column 80 leaves the cursor past the end
      // of the screen.
      screen.write(std::string(r == ScreenModel::kRows ? 79 : 80, 'x'));
    }
    screen.locate(c.row, 80);
    screen.write("z");  // column 80 stays as it is
    showCentred(screen, c.row, c.text);
    const std::string shown = c.text.substr(0, 78);
    // For "AB" at column 39 this is 38 blanks, 2 letters, 39 blanks and the z: 80 cells.
    const std::string expected = std::string(static_cast<std::size_t>(c.column - 1), ' ') + shown +
                                 std::string(static_cast<std::size_t>(79 - (c.column - 1) - shown.size()), ' ') + "z";
    EXPECT_EQ(screen.rowText(c.row), expected);
    EXPECT_EQ(screen.row(), c.row);
    // Even 78 characters from column 1 leave the cursor at column 79, still on the row.
    EXPECT_EQ(screen.col(), c.column + static_cast<int>(shown.size()));
    EXPECT_EQ(screen.rowText(c.row == 1 ? 2 : 1), std::string(80, 'x').substr(0, 80)) << "other rows untouched";
  }
}

}  // namespace
}  // namespace wp
