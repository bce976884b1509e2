#include "platform/terminal/screen_model.h"

#include <gtest/gtest.h>

#include <string>

namespace wp {
namespace {

// A screen whose row r (1..25) starts with the letter 'A' + r - 1, so moves of
// rows show.
ScreenModel labelledScreen() {
  ScreenModel s;
  for (int r = 1; r <= ScreenModel::kRows; ++r) {
    s.locate(r, 1);
    s.write(std::string(1, static_cast<char>('A' + r - 1)) + "row");
  }
  return s;
}

TEST(ScreenModel, StartsBlankWithCursorHome) {
  ScreenModel s;
  EXPECT_EQ(s.row(), 1);
  EXPECT_EQ(s.col(), 1);
  EXPECT_EQ(s.rowText(25), std::string(80, ' '));
  EXPECT_EQ(s.cell(1, 1), (Cell{' ', 7, 0}));
}

TEST(ScreenModel, WrapAtColumn80IsDeferred) {
  ScreenModel t;
  t.locate(3, 76);
  t.write("12345");  // the 5 lands in column 80
  EXPECT_EQ(t.row(), 3);
  EXPECT_EQ(t.col(), 80);
  EXPECT_TRUE(t.wrapPending());
  EXPECT_EQ(t.rowText(3).substr(75), "12345");
  t.write("6");  // only now the cursor wraps
  EXPECT_EQ(t.rowTrimmed(4), "6");
  EXPECT_EQ(t.row(), 4);
  EXPECT_EQ(t.col(), 2);
  EXPECT_EQ(t.lineEnds(), 0u) << "a wrap is not a line end";

  // A line end after a full row moves one row only.
  ScreenModel u;
  u.write(std::string(80, 'x'));
  u.newLine();
  EXPECT_EQ(u.row(), 2);
  EXPECT_EQ(u.col(), 1);

  // Placing the cursor cancels a pending wrap.
  ScreenModel v;
  v.locate(5, 80);
  v.write("a");
  v.locate(5, 80);
  v.write("b");
  EXPECT_EQ(v.rowTrimmed(5), std::string(79, ' ') + "b");
  EXPECT_EQ(v.rowTrimmed(6), "");
}

TEST(ScreenModel, LineEndOnRow24ScrollsWorkAreaAndKeepsRow25) {
  ScreenModel s = labelledScreen();
  s.setColours(14, 1);
  s.locate(24, 10);
  s.newLine();
  EXPECT_EQ(s.row(), 24);
  EXPECT_EQ(s.col(), 1);
  EXPECT_EQ(s.rowTrimmed(1), "Brow");
  EXPECT_EQ(s.rowTrimmed(23), "Xrow");
  EXPECT_EQ(s.rowTrimmed(24), "");
  EXPECT_EQ(s.cell(24, 1), (Cell{' ', 14, 1})) << "the new row is blank in the current colours";
  EXPECT_EQ(s.rowTrimmed(25), "Yrow");
  EXPECT_EQ(s.takeScrolls(), 1);
  EXPECT_EQ(s.takeScrolls(), 0) << "the count is reset by the call";

  // A wrap on row 24 scrolls too.
  s.locate(24, 80);
  s.write("pq");
  EXPECT_EQ(s.rowTrimmed(23), std::string(79, ' ') + "p");
  EXPECT_EQ(s.rowTrimmed(24), "q");
  EXPECT_EQ(s.rowTrimmed(25), "Yrow");
  EXPECT_EQ(s.takeScrolls(), 1);
}

TEST(ScreenModel, Row25NeverScrolls) {
  ScreenModel s = labelledScreen();
  s.locate(25, 5);
  s.newLine();
  EXPECT_EQ(s.row(), 25);
  EXPECT_EQ(s.col(), 1);
  s.locate(25, 79);
  s.write("abc");  // b in 80, c wraps onto row 25 column 1
  EXPECT_EQ(s.row(), 25);
  EXPECT_EQ(s.col(), 2);
  EXPECT_EQ(s.rowText(25).substr(0, 4), "crow");
  EXPECT_EQ(s.rowText(25).substr(78), "ab");
  EXPECT_EQ(s.takeScrolls(), 0);
  for (int r = 1; r <= 24; ++r)
    EXPECT_EQ(s.rowTrimmed(r), std::string(1, static_cast<char>('A' + r - 1)) + "row");
}

TEST(ScreenModel, LineEndsInText) {
  const struct {
    const char* text;
    std::uint64_t lineEnds;
    int row;
  } cases[] = {
      {"a\r\nb", 1, 2},     // CR LF is one line end
      {"a\rb", 1, 2},       // a lone CR
      {"a\nb", 1, 2},       // a lone LF
      {"a\n\rb", 2, 3},     // LF CR: two
      {"a\r\r\nb", 2, 3},   // CR, then CR LF
      {"a\r\n\nb", 2, 3},   // CR LF, then a lone LF
      {"\x07\t\x1b", 0, 1}, // other control bytes are glyphs
  };
  for (const auto& c : cases) {
    ScreenModel s;
    s.write(c.text);
    EXPECT_EQ(s.lineEnds(), c.lineEnds) << c.text;
    EXPECT_EQ(s.row(), c.row) << c.text;
  }
  // The LF of a CR LF split over two writes still belongs to the CR.
  ScreenModel s;
  s.write("a\r");
  s.write("\nb");
  EXPECT_EQ(s.lineEnds(), 1u);
  EXPECT_EQ(s.rowTrimmed(2), "b");
  s.print("c");
  EXPECT_EQ(s.lineEnds(), 2u);
  EXPECT_EQ(s.rowTrimmed(2), "bc");
}

TEST(ScreenModel, ColoursAndClear) {
  ScreenModel s;
  s.setColours(15, 4);
  s.write("\xc9\xcd");
  EXPECT_EQ(s.cell(1, 1), (Cell{0xc9, 15, 4}));
  EXPECT_EQ(s.cell(1, 2), (Cell{0xcd, 15, 4}));
  EXPECT_EQ(s.cell(1, 3), (Cell{' ', 7, 0})) << "not written, not recoloured";
  s.locate(24, 1);
  s.newLine();
  s.setColours(2, 3);
  EXPECT_TRUE(s.takeCleared() == false);
  s.clear();
  EXPECT_EQ(s.takeScrolls(), 0) << "clear resets the scroll count";
  EXPECT_TRUE(s.takeCleared());
  EXPECT_FALSE(s.takeCleared());
  EXPECT_EQ(s.row(), 1);
  EXPECT_EQ(s.col(), 1);
  for (int r = 1; r <= 25; ++r)
    for (int c = 1; c <= 80; ++c) ASSERT_EQ(s.cell(r, c), (Cell{' ', 2, 3})) << r << "," << c;
}

TEST(ScreenModel, LocateClamps) {
  ScreenModel s;
  s.locate(0, 0);
  EXPECT_EQ(s.row(), 1);
  EXPECT_EQ(s.col(), 1);
  s.locate(99, 99);
  EXPECT_EQ(s.row(), 25);
  EXPECT_EQ(s.col(), 80);
  EXPECT_FALSE(s.wrapPending());
  EXPECT_THROW(s.cell(26, 1), std::out_of_range);
}

}  // namespace
}  // namespace wp
