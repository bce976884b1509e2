/*
 * Plays a terminal's part by turning a byte stream into a grid of coloured cells. Each byte passes
 * through a small state machine that either gathers an escape sequence or a UTF-8 character, or
 * acts at once; finished sequences go to csi() and finished characters to put(). The state lives
 * in members, so a sequence may be split between two calls of feed().
 */
#include "testing/virtual_terminal.h"

#include <algorithm>

#include "testing/sgr_colour.h"

namespace wp {

VirtualTerminal::VirtualTerminal(int rows, int cols, bool utf8)
    : rows_(rows), cols_(cols), utf8_(utf8), cells_(static_cast<std::size_t>(rows * cols)), bottom_(rows) {}

void VirtualTerminal::feed(std::string_view bytes) {
  for (unsigned char b : bytes) byte(b);
}

void VirtualTerminal::byte(unsigned char b) {
  if (state_ == 1) {  // after ESC
    if (b == '[') {
      state_ = 2;
      params_.clear();
    } else {
      fail("ESC " + std::to_string(b));
    }
    return;
  }
  if (state_ == 2) {  // CSI: parameters up to the final byte
    if ((b >= '0' && b <= '9') || b == ';' || b == '?') {
      params_ += static_cast<char>(b);
      return;
    }
    state_ = 0;
    csi(static_cast<char>(b));
    return;
  }
  // This test comes before the one for ESC, so a control byte in the middle of a character is
  // reported as broken UTF-8 and not obeyed. As an example, C3 A9 gives 3, then (3 << 6) | 0x29 =
  // 0xE9.
  if (utf8Left_ > 0) {
    if ((b & 0xC0) != 0x80) return fail("broken UTF-8");
    cp_ = (cp_ << 6) | (b & 0x3F);
    if (--utf8Left_ == 0) put(cp_);
    return;
  }
  if (b == 0x1B) {
    state_ = 1;
  } else if (b == '\r') {
    col_ = 1;
    wrapPending_ = false;
  } else if (b == '\n') {
    lineFeed();
  } else if (b < 0x20 || b == 0x7F) {
    fail("control byte " + std::to_string(b));
  } else if (b < 0x80) {
    put(b);
  } else if (!utf8_) {
    fail("8-bit byte " + std::to_string(b) + " sent to an ASCII terminal");
  } else if ((b & 0xE0) == 0xC0) {
    cp_ = b & 0x1F;
    utf8Left_ = 1;
  } else if ((b & 0xF0) == 0xE0) {
    cp_ = b & 0x0F;
    utf8Left_ = 2;
  } else if ((b & 0xF8) == 0xF0) {
    cp_ = b & 0x07;
    utf8Left_ = 3;
  } else {
    fail("broken UTF-8 lead " + std::to_string(b));
  }
}

void VirtualTerminal::csi(char final) {
  // No sequence the renderer may send carries a private marker.
  if (params_.find('?') != std::string::npos) return fail(std::string("CSI ") + params_ + final);
  std::vector<int> p;  // -1 for an empty parameter
  int n = -1;
  for (char c : params_) {
    if (c == ';') {
      p.push_back(n);
      n = -1;
    } else {
      // The limit of 100000 keeps n * 10 from overflowing on a long run of digits.
      n = (n < 0 ? 0 : n * 10) + (c - '0');
      n = std::min(n, 100000);
    }
  }
  // The last parameter has no semicolon after it. Empty parameters thus give one entry of -1,
  // which makes a bare "ESC [ m" a reset.
  p.push_back(n);
  // Missing, empty and zero parameters all take the default, so "ESC [ 5 H" goes to row 5, column
  // 1.
  auto arg = [&](std::size_t i, int dflt) { return i < p.size() && p[i] > 0 ? p[i] : dflt; };
  wrapPending_ = false;
  switch (final) {
    case 'H':
      row_ = std::min(arg(0, 1), rows_);
      col_ = std::min(arg(1, 1), cols_);
      break;
    case 'C':
      col_ = std::min(col_ + arg(0, 1), cols_);
      break;
    case 'J':
      if (p.size() != 1 || p[0] != 2) return fail("ED " + params_);
      std::fill(cells_.begin(), cells_.end(), blank());
      break;
    case 'r': {
      // Without parameters the region is the whole screen again. A region needs at least two rows,
      // and setting one sends the cursor home.
      const int top = arg(0, 1), bottom = arg(1, rows_);
      if (top >= bottom || bottom > rows_) return fail("DECSTBM " + params_);
      top_ = top;
      bottom_ = bottom;
      row_ = col_ = 1;
      break;
    }
    case 'm':
      for (int code : p) sgr(code < 0 ? 0 : code);
      break;
    default:
      fail(std::string("CSI ") + params_ + final);
  }
}

void VirtualTerminal::sgr(int n) {
  SgrColour colour{fg_, bg_};
  if (!applySgrCode(n, colour, SgrColour{7, 0})) return fail("SGR " + std::to_string(n));
  fg_ = colour.fg;
  bg_ = colour.bg;
}

void VirtualTerminal::lineFeed() {
  wrapPending_ = false;
  if (row_ == bottom_) {
    // Rows are copied from the top down, so each is read before it is overwritten. Rows outside
    // the region stay as they are.
    for (int r = top_; r < bottom_; ++r)
      std::copy_n(&cell(r + 1, 1), cols_, &cell(r, 1));
    std::fill_n(&cell(bottom_, 1), cols_, blank());  // back colour erase
  } else if (row_ < rows_) {
    ++row_;
  }
}

void VirtualTerminal::put(char32_t ch) {
  if (wrapPending_) {
    col_ = 1;
    lineFeed();
  }
  cell(row_, col_) = Cell{ch, fg_, bg_};
  if (col_ == cols_) {
    // The cursor stays on the last column, and only the next character moves it to the following
    // row. A full bottom row therefore does not scroll by itself.
    wrapPending_ = true;
  } else {
    ++col_;
  }
}

void VirtualTerminal::fail(const std::string& what) {
  // Only the first fault is kept, as later ones may merely follow from it. Clearing the state lets
  // the next byte be read as plain text.
  if (unknown_.empty()) unknown_ = what;
  state_ = 0;
  utf8Left_ = 0;
}

}  // namespace wp
