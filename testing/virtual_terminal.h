#pragma once
// Test support: a small terminal that understands exactly the part of the
// xterm/ANSI language the terminal renderer may speak, so that tests and
// fuzz targets can check that the renderer's bytes make a terminal show what
// the screen model holds. It knows printable characters (UTF-8 in UTF-8
// mode, 7-bit ASCII otherwise), CR, LF (scrolling inside the scroll region
// when the cursor is on its bottom row), CUP "H", CUF "C", ED "2J", DECSTBM
// "r" and SGR "m" with 0, 30-37, 39, 40-47, 49, 90-97, 100-107; it defers
// the wrap at the last column and erases with the current background (back
// colour erase), as xterm does. Anything else it meets (an 8-bit byte to an
// ASCII terminal, broken UTF-8, another ESC or CSI sequence or SGR code, a
// control byte) is a fault of the renderer: the first one is kept, in words,
// by `unknown`, and the terminal goes on.
//
// A terminal larger than the model's 80x25 shows stray writes outside it.

#include <string>
#include <string_view>
#include <vector>

namespace wp {

class VirtualTerminal {
 public:
  // A cell: the code point shown and its colours as DOS colour numbers
  // (0..15; SGR 39 and 49, the terminal's defaults, count as 7 and 0).
  struct Cell {
    char32_t ch = U' ';
    int fg = 7;
    int bg = 0;
    bool operator==(const Cell&) const = default;
  };

  VirtualTerminal(int rows, int cols, bool utf8);

  void feed(std::string_view bytes);

  int rows() const { return rows_; }
  int cols() const { return cols_; }
  // 1-based, inside rows() x cols().
  const Cell& at(int row, int col) const { return cells_[static_cast<std::size_t>((row - 1) * cols_ + col - 1)]; }
  int row() const { return row_; }
  int col() const { return col_; }
  // The scroll region, 1-based rows.
  int top() const { return top_; }
  int bottom() const { return bottom_; }
  // The first sequence or byte this terminal does not know; empty if none.
  const std::string& unknown() const { return unknown_; }

 private:
  void byte(unsigned char b);
  void csi(char final);
  void sgr(int n);
  void lineFeed();
  void put(char32_t ch);
  void fail(const std::string& what);
  Cell& cell(int row, int col) { return cells_[static_cast<std::size_t>((row - 1) * cols_ + col - 1)]; }
  Cell blank() const { return Cell{U' ', fg_, bg_}; }

  int rows_, cols_;
  bool utf8_;
  std::vector<Cell> cells_;
  int row_ = 1, col_ = 1;
  bool wrapPending_ = false;
  int top_ = 1, bottom_;
  int fg_ = 7, bg_ = 0;
  int state_ = 0;  // 0 text, 1 after ESC, 2 inside CSI
  std::string params_;
  int utf8Left_ = 0;
  char32_t cp_ = 0;
  std::string unknown_;
};

}  // namespace wp
