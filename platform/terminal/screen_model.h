#pragma once
// The 80x25 text screen as the programs see it: a grid of cells (one code
// page 437 character and a colour pair each), a cursor, and the rules of the
// DOS text screen. Everything the programs write goes here first; it is the
// single source of truth for what is on the screen. Tests read it directly;
// the terminal renderer draws it.
//
// Rules:
//  - rows and columns are counted from 1;
//  - text written past column 80 wraps to the next row (deferred: writing
//    column 80 leaves the cursor "past the end" until the next character);
//  - a line end moves the cursor to column 1 of the next row; a line end on
//    row 24 scrolls rows 1 to 24 up by one; row 25 never scrolls (a line end
//    or a wrap on row 25 leaves the cursor on row 25, column 1);
//  - inside written text, CR is a line end, an LF right after a CR belongs to
//    it, and a lone LF is a line end too; every other byte is a glyph.

#include <cstdint>
#include <string>
#include <string_view>

namespace wp {

struct Cell {
  unsigned char ch = ' ';
  std::uint8_t fg = 7;
  std::uint8_t bg = 0;
  bool operator==(const Cell&) const = default;
};

class ScreenModel {
 public:
  static constexpr int kRows = 25;
  static constexpr int kCols = 80;
  static constexpr int kScrollRows = 24;  // rows 1..24 scroll

  ScreenModel();

  // Colours (the standard 16-colour text palette) used for text written and
  // for cells cleared from now on.
  void setColours(int fg, int bg);
  int foreground() const { return fg_; }
  int background() const { return bg_; }

  // Blanks every cell in the current colours and homes the cursor.
  void clear();
  // Places the cursor. Out-of-range values are clamped to the screen.
  void locate(int row, int col);
  int row() const { return row_; }
  // 1..80; a cursor left past column 80 by a write reads as 80.
  int col() const;
  // True while the cursor stands past column 80 (the next glyph wraps).
  bool wrapPending() const { return col_ > kCols; }

  // Writes text at the cursor, by the rules above, without a line end.
  void write(std::string_view text);
  // A line end.
  void newLine();
  // write(text) then newLine().
  void print(std::string_view text) {
    write(text);
    newLine();
  }

  const Cell& cell(int row, int col) const;
  // The 80 characters of a row, as bytes.
  std::string rowText(int row) const;
  // The row's text with trailing blanks removed (handy in tests).
  std::string rowTrimmed(int row) const;

  // For the renderer: how many times rows 1..24 scrolled since the last call
  // (the count is reset by the call). A clear() resets it too and sets the
  // "cleared" mark returned by takeCleared().
  int takeScrolls();
  bool takeCleared();

  // Line ends written since the model was made; scripted keyboards use it to
  // let a key arrive after so many lines of output.
  std::uint64_t lineEnds() const { return lineEnds_; }

 private:
  void putGlyphs(std::string_view glyphs);  // no line end among them
  // Column 1 of the next row, scrolling on row 24, staying on row 25.
  void advance();
  void lineEnd();
  void scrollWorkArea();
  // The cells of a row (1..25). Rows 1..24 are a ring: a scroll moves its
  // top by one and blanks one row, rather than copying 23 rows.
  Cell* rowCells(int row) { return cells_[row > kScrollRows ? row - 1 : (top_ + row - 1) % kScrollRows]; }
  const Cell* rowCells(int row) const {
    return cells_[row > kScrollRows ? row - 1 : (top_ + row - 1) % kScrollRows];
  }

  Cell cells_[kRows][kCols];
  int top_ = 0;  // the index in cells_ of row 1
  int row_ = 1;
  int col_ = 1;  // may be kCols + 1 (deferred wrap)
  int fg_ = 7;
  int bg_ = 0;
  int scrolls_ = 0;
  bool cleared_ = false;
  bool lastWasCr_ = false;
  std::uint64_t lineEnds_ = 0;
};

}  // namespace wp
