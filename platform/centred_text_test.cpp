/*
 * Checks showCentredOnBlankRow on a screen filled with x, where a cell left unblanked or wrongly
 * touched shows up.
 */
#include "platform/centred_text.h"

#include <gtest/gtest.h>

#include <string>

namespace wp {
namespace {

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
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    ScreenModel screen;
    for (int r = 1; r <= ScreenModel::kRows; ++r) {
      screen.locate(r, 1);
      // The last row gets one x less, so that filling it does not carry the cursor past the end of
      // the screen.
      screen.write(std::string(r == ScreenModel::kRows ? 79 : 80, 'x'));
    }
    screen.locate(c.row, 80);
    screen.write("z");  // column 80 stays as it is
    showCentredOnBlankRow(screen, c.row, c.text);
    // For "AB" at column 39: 38 blanks, the text, 39 blanks and the z, 80 characters in all.
    const std::string expected = std::string(static_cast<std::size_t>(c.column - 1), ' ') + c.text +
                                 std::string(static_cast<std::size_t>(79 - (c.column - 1) - c.text.size()), ' ') + "z";
    EXPECT_EQ(screen.rowText(c.row), expected);
    EXPECT_EQ(screen.row(), c.row);
    EXPECT_EQ(screen.col(), c.column + static_cast<int>(c.text.size()));
    // Row 1 is itself written to in one case, so row 2 is compared then.
    EXPECT_EQ(screen.rowText(c.row == 1 ? 2 : 1), std::string(80, 'x').substr(0, 80)) << "other rows untouched";
  }
}

}  // namespace
}  // namespace wp
