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
  std::string s;
  if (ansi()) {
    // Default colours, clear, scroll region 1..24 (which homes the cursor).
    s = "\x1b[0m\x1b[H\x1b[2J";
    if (codes_.scrollRegion) s += "\x1b[1;24r";
  } else {
    s = codes_.plainAttributes + codes_.clearScreen;
  }
  for (auto& row : shown_)
    for (auto& c : row) c = Cell{};
  fresh_ = true;
  // Where a clear leaves the cursor is the entry's business, not known here.
  cursorKnown_ = ansi();
  curRow_ = curCol_ = 1;
  coloursKnown_ = true;
  fg_ = 7;
  bg_ = 0;
  return s;
}

void TerminalRenderer::setColours(int fg, int bg) {
  if (coloursKnown_ && fg == fg_ && bg == bg_) return;
  if (codes_.colours > 0) sendColours(fg, bg);
  coloursKnown_ = true;
  fg_ = fg;
  bg_ = bg;
}

void TerminalRenderer::sendColours(int fg, int bg) {
  if (!ansi()) {
    // The entry's colours in ANSI order; the bright half where it has 16.
    const auto colour = [this](int dos) {
      const int c = kAnsiOfDos[dos & 7];
      return codes_.colours >= 16 && (dos & 8) ? c + 8 : c;
    };
    if (!coloursKnown_ || fg != fg_) out_ += codes_.foreground(colour(fg));
    if (!coloursKnown_ || bg != bg_) out_ += codes_.background(colour(bg));
    return;
  }
  out_ += "\x1b[";
  bool both = !coloursKnown_ || (fg != fg_ && bg != bg_);
  if (both || fg != fg_) appendNumber(out_, foregroundCode(fg));
  if (both) out_ += ';';
  if (both || bg != bg_) appendNumber(out_, backgroundCode(bg));
  out_ += 'm';
}

void TerminalRenderer::glyph(unsigned char ch) {
  if (utf8_) {
    out_ += cp437ToUtf8(ch);
  } else {
    out_ += cp437ToAscii(ch);
  }
}

std::string TerminalRenderer::address(int row, int col) const {
  if (!ansi()) return codes_.cursorAddress(row, col);
  std::string s = "\x1b[";
  if (row != 1 || col != 1) s += std::to_string(row);
  if (col != 1) s += ";" + std::to_string(col);
  return s + "H";
}

// Whether the cells from the cursor up to `col` are cheaper to write again
// than to jump: only cells already shown right, in the colours now set, and
// one byte long on the wire.
bool TerminalRenderer::rewriteGap(int row, int col, const ScreenModel& model) const {
  if (col - curCol_ > kRewriteGap) return false;
  for (int c = curCol_; c < col; ++c) {
    const Cell& m = model.cell(row, c);
    if (!(m == shown_[row - 1][c - 1] && m.fg == fg_ && m.bg == bg_ && (!utf8_ || m.ch < 0x80) && m.ch >= 0x20 &&
          m.ch != 0x7F))
      return false;
  }
  return true;
}

void TerminalRenderer::moveTo(int row, int col, const ScreenModel& model) {
  if (cursorKnown_ && curRow_ == row && curCol_ == col) return;
  if (cursorKnown_ && curRow_ == row && col > curCol_) {
    if (rewriteGap(row, col, model)) {
      for (int c = curCol_; c < col; ++c) glyph(model.cell(row, c).ch);
      curCol_ = col;
      return;
    }
    if (ansi()) {
      const int gap = col - curCol_;
      out_ += "\x1b[";
      if (gap > 1) appendNumber(out_, gap);
      out_ += 'C';
      curCol_ = col;
      return;
    }
  }
  out_ += address(row, col);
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
    out_ += address(kScrollRows, 1);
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
  // anyway; drawing the cells is as cheap as scrolling blanks. Without a
  // scroll region the rows are simply drawn as they now are.
  if (scrolls > 0 && !fresh_ && !cleared && terminalScrolls()) scrollUp(scrolls, model);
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

std::string TerminalRenderer::plainScreen() const {
  if (!ansi()) return codes_.plainAttributes + codes_.clearScreen;
  return std::string("\x1b[0m") + (codes_.scrollRegion ? "\x1b[r" : "") + "\x1b[H\x1b[2J";
}

std::string TerminalRenderer::resetFromAnywhere(const std::string& cursorVisible) const {
  if (!ansi()) return "\x18" + codes_.plainAttributes + cursorVisible + codes_.cursorAddress(kRows, 1) + "\r\n";
  // DECTCEM shows the cursor on every terminal of the family.
  return std::string("\x18\x1b[0m") + (codes_.scrollRegion ? "\x1b[r" : "") + "\x1b[?25h\x1b[25;1H\r\n";
}

std::string TerminalRenderer::end(ScreenModel& model) {
  std::string s = render(model);
  int row = model.row();
  int col = model.col();
  if (ansi()) {
    s += "\x1b[0m";
    if (codes_.scrollRegion) s += "\x1b[r";  // the scroll region reset homes the cursor
    s += "\x1b[" + std::to_string(row) + ";" + std::to_string(col) + "H";
  } else {
    s += codes_.plainAttributes + codes_.cursorAddress(row, col);
  }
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
