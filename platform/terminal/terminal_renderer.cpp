#include "platform/terminal/terminal_renderer.h"

#include <algorithm>

#include "platform/text/cp437.h"

namespace wp {
namespace {

constexpr int kRows = ScreenModel::kRows;
constexpr int kCols = ScreenModel::kCols;
constexpr int kScrollRows = ScreenModel::kScrollRows;

// DOS palette order (black, blue, green, cyan, red, magenta, brown, grey)
// against ANSI order (black, red, green, yellow, blue, magenta, cyan, white).
constexpr int kAnsiOfDos[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// A gap of unchanged cells at most this long is written over rather than
// jumped with a cursor movement.
constexpr int kRewriteGap = 4;

// Cells that show nothing: a blank, NUL, or the no-break blank 255.
bool looksBlank(const Cell& c) { return c.ch == ' ' || c.ch == 0 || c.ch == 255; }

void appendNumber(std::string& out, int n) { out += std::to_string(n); }

}  // namespace

int TerminalRenderer::foregroundCode(int fg) {
  fg &= 15;
  if (fg == 7) return 39;
  return (fg < 8 ? 30 : 90) + kAnsiOfDos[fg & 7];
}

int TerminalRenderer::backgroundCode(int bg) {
  bg &= 15;
  if (bg == 0) return 49;
  return (bg < 8 ? 40 : 100) + kAnsiOfDos[bg & 7];
}

std::string TerminalRenderer::begin() {
  // Default colours, clear, scroll region 1..24 (which homes the cursor).
  std::string s = "\x1b[0m\x1b[H\x1b[2J\x1b[1;24r";
  for (auto& row : shown_)
    for (auto& c : row) c = Cell{};
  fresh_ = true;
  cursorKnown_ = true;
  curRow_ = curCol_ = 1;
  coloursKnown_ = true;
  fg_ = 7;
  bg_ = 0;
  return s;
}

void TerminalRenderer::setColours(int fg, int bg) {
  if (coloursKnown_ && fg == fg_ && bg == bg_) return;
  out_ += "\x1b[";
  bool both = !coloursKnown_ || (fg != fg_ && bg != bg_);
  if (both || fg != fg_) appendNumber(out_, foregroundCode(fg));
  if (both) out_ += ';';
  if (both || bg != bg_) appendNumber(out_, backgroundCode(bg));
  out_ += 'm';
  coloursKnown_ = true;
  fg_ = fg;
  bg_ = bg;
}

void TerminalRenderer::glyph(unsigned char ch) {
  if (utf8_) {
    out_ += cp437ToUtf8(ch);
  } else {
    out_ += cp437ToAscii(ch);
  }
}

void TerminalRenderer::moveTo(int row, int col, const ScreenModel& model) {
  if (cursorKnown_ && curRow_ == row && curCol_ == col) return;
  if (cursorKnown_ && curRow_ == row && col > curCol_) {
    int gap = col - curCol_;
    bool rewrite = gap <= kRewriteGap;
    for (int c = curCol_; rewrite && c < col; ++c) {
      const Cell& m = model.cell(row, c);
      // Only cells already shown right, in the colours now set, and one
      // byte long on the wire are cheaper to write again than to jump.
      rewrite = m == shown_[row - 1][c - 1] && m.fg == fg_ && m.bg == bg_ &&
                (!utf8_ || m.ch < 0x80) && m.ch >= 0x20 && m.ch != 0x7F;
    }
    if (rewrite) {
      for (int c = curCol_; c < col; ++c) glyph(model.cell(row, c).ch);
      curCol_ = col;
      return;
    }
    out_ += "\x1b[";
    if (gap > 1) appendNumber(out_, gap);
    out_ += 'C';
    curCol_ = col;
    return;
  }
  out_ += "\x1b[";
  if (row != 1 || col != 1) appendNumber(out_, row);
  if (col != 1) {
    out_ += ';';
    appendNumber(out_, col);
  }
  out_ += 'H';
  cursorKnown_ = true;
  curRow_ = row;
  curCol_ = col;
}

void TerminalRenderer::putCell(int row, int col, const Cell& c) {
  setColours(c.fg, c.bg);
  glyph(c.ch);
  shown_[row - 1][col - 1] = c;
  if (col == kCols) {
    // The terminal now waits to wrap; where its cursor is depends on the
    // terminal, so the next drawing places it anew.
    cursorKnown_ = false;
  } else {
    curCol_ = col + 1;
  }
}

void TerminalRenderer::scrollUp(int count, const ScreenModel& model) {
  count = std::min(count, kScrollRows);
  // The rows the scroll brings in are blank in the current colours; the
  // model fills them the same way.
  setColours(model.foreground(), model.background());
  if (!(cursorKnown_ && curRow_ == kScrollRows)) {
    out_ += "\x1b[";
    appendNumber(out_, kScrollRows);
    out_ += 'H';
    cursorKnown_ = true;
    curRow_ = kScrollRows;
    curCol_ = 1;
  }
  out_.append(static_cast<std::size_t>(count), '\n');
  for (int r = 0; r < kScrollRows; ++r) {
    for (int c = 0; c < kCols; ++c) {
      shown_[r][c] = r + count < kScrollRows ? shown_[r + count][c]
                                             : Cell{' ', static_cast<std::uint8_t>(fg_),
                                                    static_cast<std::uint8_t>(bg_)};
    }
  }
}

std::string TerminalRenderer::render(ScreenModel& model) {
  out_.clear();
  int scrolls = model.takeScrolls();
  bool cleared = model.takeCleared();
  // Right after begin() or a clear, what scrolled out of view is stale
  // anyway; drawing the cells is as cheap as scrolling blanks.
  if (scrolls > 0 && !fresh_ && !cleared) scrollUp(scrolls, model);
  fresh_ = false;

  for (int row = 1; row <= kRows; ++row) {
    int col = 1;
    while (col <= kCols) {
      const Cell& m = model.cell(row, col);
      if (m == shown_[row - 1][col - 1]) {
        ++col;
        continue;
      }
      moveTo(row, col, model);
      putCell(row, col, m);
      ++col;
    }
  }
  moveTo(model.row(), model.col(), model);
  return std::move(out_);
}

std::string TerminalRenderer::end(ScreenModel& model) {
  std::string s = render(model);
  s += "\x1b[0m\x1b[r";  // the scroll region reset homes the cursor
  int row = model.row();
  int col = model.col();
  s += "\x1b[" + std::to_string(row) + ";" + std::to_string(col) + "H";
  auto rowHasText = [&](int r) {
    for (int c = 1; c <= kCols; ++c)
      if (!looksBlank(model.cell(r, c))) return true;
    return false;
  };
  if (col != 1 || rowHasText(row)) {
    s += "\r\n";
    for (++row; row <= kRows && rowHasText(row); ++row) s += "\r\n";
  }
  coloursKnown_ = false;
  cursorKnown_ = false;
  return s;
}

}  // namespace wp
