/*
 * Keeps the text screen in memory: write() splits text into line ends and runs of glyphs, and
 * putGlyphs() stores the runs in the cells. Wraps and line ends both move down through advance(),
 * which scrolls on row 24, but only lineEnd() adds to the count of line ends. Scrolls and clears
 * are also noted for a reader, who collects and resets them with takeScrolls() and takeCleared().
 */
#include "platform/terminal/screen_model.h"

#include <algorithm>
#include <stdexcept>

namespace wp {

ScreenModel::ScreenModel() = default;

void ScreenModel::setColours(int fg, int bg) {
  fg_ = fg;
  bg_ = bg;
}

void ScreenModel::clear() {
  const Cell blank{' ', static_cast<std::uint8_t>(fg_), static_cast<std::uint8_t>(bg_)};
  for (auto& row : cells_) std::fill(std::begin(row), std::end(row), blank);
  // With the cells all blank, the ring can start again at index 0. Scrolls not yet collected are
  // dropped because the cleared mark covers them, while lineEnds_ keeps counting across a clear.
  top_ = 0;
  row_ = 1;
  col_ = 1;
  scrolls_ = 0;
  cleared_ = true;
  lastWasCr_ = false;
}

void ScreenModel::locate(int row, int col) {
  row_ = std::clamp(row, 1, kRows);
  col_ = std::clamp(col, 1, kCols);
  // An LF written after the cursor was placed is a line end of its own, even if a CR came just
  // before the move.
  lastWasCr_ = false;
}

int ScreenModel::col() const { return std::min(col_, kCols); }

void ScreenModel::write(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto ch = static_cast<unsigned char>(text[i]);
    if (ch == '\r') {
      lineEnd();
      lastWasCr_ = true;
      ++i;
    } else if (ch == '\n') {
      // The LF of a CR LF pair is part of the CR's line end.
      if (!lastWasCr_) lineEnd();
      lastWasCr_ = false;
      ++i;
    } else {
      std::size_t end = i + 1;
      while (end < text.size() && text[end] != '\r' && text[end] != '\n') ++end;
      putGlyphs(text.substr(i, end - i));
      lastWasCr_ = false;
      i = end;
    }
  }
}

void ScreenModel::newLine() {
  lineEnd();
  lastWasCr_ = false;
}

const Cell& ScreenModel::cell(int row, int col) const {
  if (row < 1 || row > kRows || col < 1 || col > kCols)
    throw std::out_of_range("ScreenModel::cell outside the screen");
  return rowCells(row)[col - 1];
}

std::string ScreenModel::rowText(int row) const {
  if (row < 1 || row > kRows) throw std::out_of_range("ScreenModel::rowText outside the screen");
  std::string text(kCols, ' ');
  const Cell* cells = rowCells(row);
  for (int c = 0; c < kCols; ++c) text[c] = static_cast<char>(cells[c].ch);
  return text;
}

std::string ScreenModel::rowTrimmed(int row) const {
  std::string text = rowText(row);
  // On a blank row the search returns npos, and npos + 1 is 0, so the whole text is erased.
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

int ScreenModel::takeScrolls() {
  const int n = scrolls_;
  scrolls_ = 0;
  return n;
}

bool ScreenModel::takeCleared() {
  const bool c = cleared_;
  cleared_ = false;
  return c;
}

// Glyph by glyph as the rules say, a row's worth at a time: each glyph at
// the cursor, which moves on; a glyph past column 80 wraps first.
void ScreenModel::putGlyphs(std::string_view glyphs) {
  const auto fg = static_cast<std::uint8_t>(fg_);
  const auto bg = static_cast<std::uint8_t>(bg_);
  while (!glyphs.empty()) {
    if (col_ > kCols) advance();  // the deferred wrap; not a line end
    Cell* cells = rowCells(row_) + (col_ - 1);
    // Fills at most up to column 80. With col_ at 79 and "abc", n is 2 and col_ becomes 81; the
    // next pass wraps first and puts the c in column 1.
    const std::size_t n = std::min(glyphs.size(), static_cast<std::size_t>(kCols + 1 - col_));
    for (std::size_t k = 0; k < n; ++k) cells[k] = Cell{static_cast<unsigned char>(glyphs[k]), fg, bg};
    col_ += static_cast<int>(n);
    glyphs.remove_prefix(n);
  }
}

void ScreenModel::advance() {
  col_ = 1;
  if (row_ < kScrollRows)
    ++row_;
  else if (row_ == kScrollRows)
    scrollWorkArea();
  // Row 25 never scrolls: the cursor stays on it.
}

void ScreenModel::lineEnd() {
  advance();
  ++lineEnds_;
}

void ScreenModel::scrollWorkArea() {
  // Moving top_ from 0 to 1 makes cells_[1] row 1 and cells_[0], the old row 1, row 24. That row
  // still holds the old text until the fill below blanks it.
  top_ = (top_ + 1) % kScrollRows;
  const Cell blank{' ', static_cast<std::uint8_t>(fg_), static_cast<std::uint8_t>(bg_)};
  Cell* last = rowCells(kScrollRows);
  std::fill(last, last + kCols, blank);
  ++scrolls_;
}

}  // namespace wp
