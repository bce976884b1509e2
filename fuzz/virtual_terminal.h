#pragma once
// A small terminal for the renderer's fuzz target: it understands exactly
// the part of the xterm/ANSI language a terminal must understand for the
// renderer (printable UTF-8 or ASCII, CR, LF with scrolling inside the
// scroll region, CUP "H", CUF "C", ED "2J", DECSTBM "r", SGR "m" with
// 0/30-37/39/40-47/49/90-97/100-107), the deferred wrap at the last column
// and back colour erase. Anything else it meets is a fault of the renderer
// here, reported by `unknown`.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace wp::fuzz {

class VirtualTerminal {
 public:
  static constexpr int kRows = 25, kCols = 80;
  struct Cell {
    char32_t ch = U' ';
    int fg = 39, bg = 49;  // SGR codes
  };

  void feed(std::string_view bytes) {
    for (unsigned char b : bytes) byte(b);
  }

  const Cell& at(int row, int col) const { return cells_[row - 1][col - 1]; }
  int row() const { return row_; }
  int col() const { return col_; }
  // The first sequence or byte this terminal does not know, if any.
  const std::string& unknown() const { return unknown_; }

 private:
  void byte(unsigned char b) {
    if (state_ == 1) {  // after ESC
      if (b == '[') {
        state_ = 2;
        params_.clear();
      } else {
        fail("ESC " + std::string(1, static_cast<char>(b)));
      }
      return;
    }
    if (state_ == 2) {  // CSI
      if ((b >= '0' && b <= '9') || b == ';' || b == '?') {
        params_ += static_cast<char>(b);
        return;
      }
      state_ = 0;
      csi(static_cast<char>(b));
      return;
    }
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
      fail("broken UTF-8 lead");
    }
  }

  std::vector<int> numbers() const {
    std::vector<int> out;
    int n = -1;
    for (char c : params_) {
      if (c == ';') {
        out.push_back(n);
        n = -1;
      } else if (c >= '0' && c <= '9') {
        n = (n < 0 ? 0 : n * 10) + (c - '0');
      }
    }
    out.push_back(n);
    return out;
  }

  void csi(char final) {
    const std::vector<int> p = numbers();
    auto arg = [&](std::size_t i, int dflt) { return i < p.size() && p[i] > 0 ? p[i] : dflt; };
    wrapPending_ = false;
    switch (final) {
      case 'H':
        row_ = std::min(arg(0, 1), kRows);
        col_ = std::min(arg(1, 1), kCols);
        break;
      case 'C':
        col_ = std::min(col_ + arg(0, 1), kCols);
        break;
      case 'J':
        if (p.size() != 1 || p[0] != 2) return fail("ED " + params_);
        for (auto& r : cells_)
          for (auto& c : r) c = Cell{U' ', fg_, bg_};
        break;
      case 'r':
        top_ = arg(0, 1);
        bottom_ = arg(1, kRows);
        row_ = col_ = 1;
        break;
      case 'm':
        for (int n : p) {
          if (n <= 0) {
            fg_ = 39;
            bg_ = 49;
          } else if ((n >= 30 && n <= 37) || n == 39 || (n >= 90 && n <= 97)) {
            fg_ = n;
          } else if ((n >= 40 && n <= 47) || n == 49 || (n >= 100 && n <= 107)) {
            bg_ = n;
          } else {
            return fail("SGR " + std::to_string(n));
          }
        }
        break;
      default:
        fail(std::string("CSI ") + params_ + final);
    }
  }

  void lineFeed() {
    wrapPending_ = false;
    if (row_ == bottom_) {
      for (int r = top_; r < bottom_; ++r) cells_[r - 1] = cells_[r];
      for (auto& c : cells_[bottom_ - 1]) c = Cell{U' ', fg_, bg_};  // back colour erase
    } else if (row_ < kRows) {
      ++row_;
    }
  }

  void put(char32_t ch) {
    if (wrapPending_) {
      col_ = 1;
      lineFeed();
    }
    cells_[row_ - 1][col_ - 1] = Cell{ch, fg_, bg_};
    if (col_ == kCols) {
      wrapPending_ = true;
    } else {
      ++col_;
    }
  }

  void fail(const std::string& what) {
    if (unknown_.empty()) unknown_ = what;
    state_ = 0;
  }

  std::vector<std::vector<Cell>> cells_ = std::vector<std::vector<Cell>>(kRows, std::vector<Cell>(kCols));
  int row_ = 1, col_ = 1;
  bool wrapPending_ = false;
  int top_ = 1, bottom_ = kRows;
  int fg_ = 39, bg_ = 49;
  int state_ = 0;
  std::string params_;
  int utf8Left_ = 0;
  char32_t cp_ = 0;
  std::string unknown_;
};

}  // namespace wp::fuzz
