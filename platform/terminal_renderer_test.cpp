/*
 * Feeds the renderer's bytes into a small simulated terminal and compares the result, cell by
 * cell, with the ScreenModel they were made from. feed() runs the bytes through a state machine
 * that moves a cursor, sets colours, scrolls a region and writes glyphs into a grid, which
 * expectShows() then reads back. The renderer sends only what differs from what it has already
 * sent, so begin() comes before the first render(), and a test that looks at the grid must feed it
 * the output in order, with no gaps. Other checks look at the bytes themselves, for their exact
 * form or their number.
 */
#include "platform/terminal_renderer.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "platform/cp437.h"

namespace wp {
namespace {

// A small terminal that understands exactly the sequences the renderer may
// send (any other is a test failure), so a test can check that the bytes
// make the terminal show what the model holds. Larger than 80x25, so that a
// stray write outside the model's area shows.
class FakeTerminal {
 public:
  static constexpr int kRows = 30, kCols = 90;

  explicit FakeTerminal(bool utf8) : utf8_(utf8) {
    for (auto& row : grid_)
      for (auto& c : row) c = Cell{' ', 7, 0};
  }

  // The parser's state outlives the call, so a sequence or a UTF-8 character may be split between
  // two feeds.
  void feed(const std::string& bytes) {
    for (char ch : bytes) byte(static_cast<unsigned char>(ch));
  }

  // Rows and columns count from 1, as in the escape sequences; the array behind them counts from
  // 0.
  const Cell& at(int row, int col) const { return grid_[row - 1][col - 1]; }
  int row() const { return row_; }
  int col() const { return col_; }
  bool regionIsWorkArea() const { return top_ == 1 && bottom_ == 24; }

 private:
  // state_ is 0 for text, 1 after ESC and 2 while the parameters of a CSI sequence gather.
  // Sequences are handled before text, so their bytes never reach the grid.
  void byte(unsigned char b) {
    if (state_ == 1) {  // after ESC
      if (b == '[') {
        state_ = 2;
        params_.clear();
      } else {
        ADD_FAILURE() << "unexpected ESC " << int(b);
        state_ = 0;
      }
      return;
    }
    if (state_ == 2) {
      if ((b >= '0' && b <= '9') || b == ';') {
        params_ += static_cast<char>(b);
      } else {
        // Whatever is not a digit or a semicolon ends the sequence, so a private mode such as ?25l
        // stops at its question mark and fails as unknown.
        csi(b);
        state_ = 0;
      }
      return;
    }
    if (utf8Left_ > 0) {
      // Each continuation byte adds six bits: E2 95 94 gives 2, then 0x95, then 0x2554.
      cp_ = (cp_ << 6) | (b & 0x3F);
      // The count must reach 0 before glyph() runs: a pending wrap there calls byte('\n'), which
      // would otherwise be taken for a continuation byte.
      if (--utf8Left_ == 0) glyph(cp_);
      return;
    }
    switch (b) {
      case 0x1b:
        state_ = 1;
        return;
      case '\n':
        pending_ = false;
        // A line feed keeps the column. It scrolls only on the region's last row; below the region
        // the cursor just moves down and stops at row 30.
        if (row_ == bottom_) {
          scroll();
        } else if (row_ < kRows) {
          ++row_;
        }
        return;
      case '\r':
        pending_ = false;
        col_ = 1;
        return;
      default:
        break;
    }
    if (b < 0x20) {
      ADD_FAILURE() << "unexpected control byte " << int(b);
      return;
    }
    if (utf8_ && b >= 0x80) {
      if (b >= 0xF0) {
        utf8Left_ = 3;
        cp_ = b & 0x07;
      } else if (b >= 0xE0) {
        utf8Left_ = 2;
        cp_ = b & 0x0F;
      } else {
        utf8Left_ = 1;
        cp_ = b & 0x1F;
      }
      return;
    }
    ASSERT_FALSE(b >= 0x80) << "8-bit byte sent to an ASCII terminal";
    glyph(b);
  }

  std::vector<int> numbers() const {
    std::vector<int> v;
    std::string cur;
    // The added semicolon closes the last number. An omitted number becomes -1, so "3;3" gives 3
    // and 3, and an empty string gives a single -1.
    for (char c : params_ + ";") {
      if (c == ';') {
        v.push_back(cur.empty() ? -1 : std::stoi(cur));
        cur.clear();
      } else {
        cur += c;
      }
    }
    return v;
  }

  void csi(unsigned char final) {
    std::vector<int> n = numbers();
    auto arg = [&](std::size_t i, int def) { return i < n.size() && n[i] >= 0 ? n[i] : def; };
    pending_ = false;
    switch (final) {
      case 'H':
        row_ = arg(0, 1);
        col_ = arg(1, 1);
        break;
      case 'C':
        col_ = std::min(kCols, col_ + arg(0, 1));
        break;
      case 'J':
        EXPECT_EQ(arg(0, 0), 2);
        // Erasing fills the whole 30 by 90 grid with the current colours, which is why
        // expectShows() looks only for glyphs, not colours, outside 80x25.
        for (auto& r : grid_)
          for (auto& c : r) c = blank();
        break;
      case 'r':
        top_ = arg(0, 1);
        bottom_ = arg(1, kRows);
        // Setting the region also sends the cursor home, so the renderer has to place the cursor
        // again afterwards.
        row_ = col_ = 1;
        break;
      case 'm':
        for (int p : n) sgr(p < 0 ? 0 : p);
        break;
      default:
        ADD_FAILURE() << "unexpected CSI " << params_ << final;
    }
  }

  void sgr(int p) {
    // ANSI and DOS number the colours with red and blue swapped, and so yellow and cyan: 31 is DOS
    // 4, and 93 is 8 + 6 = 14.
    static constexpr int kDosOfAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    if (p == 0) {
      fg_ = 7;
      bg_ = 0;
    } else if (p == 39) {
      fg_ = 7;
    } else if (p == 49) {
      bg_ = 0;
    } else if (p >= 30 && p <= 37) {
      fg_ = kDosOfAnsi[p - 30];
    } else if (p >= 90 && p <= 97) {
      fg_ = 8 + kDosOfAnsi[p - 90];
    } else if (p >= 40 && p <= 47) {
      bg_ = kDosOfAnsi[p - 40];
    } else if (p >= 100 && p <= 107) {
      bg_ = 8 + kDosOfAnsi[p - 100];
    } else {
      ADD_FAILURE() << "unexpected SGR " << p;
    }
  }

  Cell blank() const { return Cell{' ', static_cast<std::uint8_t>(fg_), static_cast<std::uint8_t>(bg_)}; }

  // Only rows top_ to bottom_ move; with the region at 1 to 24, row 25 stays as it is. The freed
  // row takes the current colours, so the colours in force when the line feed is sent matter.
  void scroll() {
    for (int r = top_; r < bottom_; ++r)
      for (int c = 0; c < kCols; ++c) grid_[r - 1][c] = grid_[r][c];
    for (int c = 0; c < kCols; ++c) grid_[bottom_ - 1][c] = blank();
  }

  void glyph(char32_t cp) {
    // The wrap left over from the last column happens only now, when another glyph comes. A line
    // feed, a carriage return or a CSI sequence in between cancels it.
    if (pending_) {
      pending_ = false;
      col_ = 1;
      byte('\n');
    }
    unsigned char ch = ' ';
    if (utf8_) {
      auto back = unicodeToCp437(cp);
      if (cp == 0x20) {
        ch = ' ';
      } else if (back) {
        ch = *back;
      } else {
        ADD_FAILURE() << "glyph outside the code page: " << int(cp);
      }
    } else {
      ch = static_cast<unsigned char>(cp);
    }
    grid_[row_ - 1][col_ - 1] = Cell{ch, static_cast<std::uint8_t>(fg_), static_cast<std::uint8_t>(bg_)};
    // The wrap is at column 90, not 80, so text that runs on past column 80 shows up as a stray
    // glyph.
    if (col_ == kCols) {
      pending_ = true;
    } else {
      ++col_;
    }
  }

  bool utf8_;
  Cell grid_[kRows][kCols];
  int row_ = 1, col_ = 1;
  int top_ = 1, bottom_ = kRows;
  int fg_ = 7, bg_ = 0;
  bool pending_ = false;
  int state_ = 0;
  std::string params_;
  int utf8Left_ = 0;
  char32_t cp_ = 0;
};

// Checks that the terminal shows what the model holds (glyphs in UTF-8 mode
// are compared as code page 437 bytes; in ASCII mode as their stand-ins).
void expectShows(const FakeTerminal& t, const ScreenModel& m, bool utf8, const std::string& when) {
  // Shared by both loops, so at most five differing cells are reported for one screen.
  int bad = 0;
  for (int r = 1; r <= ScreenModel::kRows; ++r) {
    for (int c = 1; c <= ScreenModel::kCols; ++c) {
      Cell want = m.cell(r, c);
      // A cell holding 0 is expected to show as a space; this comes before the ASCII mapping so
      // that the mapping sees the space.
      if (want.ch == 0) want.ch = ' ';
      if (!utf8) want.ch = static_cast<unsigned char>(cp437ToAscii(want.ch));
      const Cell& got = t.at(r, c);
      if (!(got == want) && bad++ < 5) {
        ADD_FAILURE() << when << ": row " << r << " col " << c << " shows '" << got.ch << "' "
                      << int(got.fg) << "/" << int(got.bg) << ", model '" << want.ch << "' "
                      << int(want.fg) << "/" << int(want.bg);
      }
    }
  }
  // Nothing outside the 80x25 area.
  for (int r = 1; r <= FakeTerminal::kRows; ++r)
    for (int c = 1; c <= FakeTerminal::kCols; ++c)
      if ((r > 25 || c > 80) && t.at(r, c).ch != ' ' && bad++ < 5)
        ADD_FAILURE() << when << ": stray glyph at " << r << "," << c;
  EXPECT_EQ(t.row(), m.row()) << when;
  EXPECT_EQ(t.col(), m.col()) << when;
}

TEST(TerminalRenderer, RandomSessionsShowTheModel) {
  for (bool utf8 : {true, false}) {
    // Fixed seeds make a failing session repeat in the same build; another standard library may
    // draw other numbers.
    std::mt19937 rng(utf8 ? 1991 : 906);
    ScreenModel m;
    TerminalRenderer r(utf8);
    FakeTerminal t(utf8);
    t.feed(r.begin());
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    for (int step = 0; step < 3000; ++step) {
      switch (pick(0, 9)) {
        case 0:
          m.setColours(pick(0, 15), pick(0, 15));
          break;
        case 1:
          if (pick(0, 20) == 0) m.clear();
          break;
        case 2:
          m.locate(pick(1, 25), pick(1, 80));
          break;
        case 3: {  // lines that scroll, as a listing writes them
          int lines = pick(1, 30);
          for (int i = 0; i < lines; ++i) m.print("C~N" + std::to_string(pick(0, 99999)) + " Q~X");
          break;
        }
        case 4: {
          std::string s;
          for (int i = pick(1, 100); i > 0; --i) s += static_cast<char>(pick(0, 255));
          m.write(s);
          break;
        }
        case 5:
          m.write(std::string(pick(1, 90), ' '));
          break;
        default: {
          std::string s;
          for (int i = pick(1, 12); i > 0; --i) s += static_cast<char>(pick('A', 'Z'));
          m.write(s);
        }
      }
      // Rendering after about one step in three lets several changes pile up, so the renderer must
      // also get combined scrolls, clears and writes right.
      if (pick(0, 2) == 0) {
        t.feed(r.render(m));
        expectShows(t, m, utf8, "step " + std::to_string(step));
        if (HasFailure()) return;
      }
      if (step == 1500) {  // a resize: everything anew
        t.feed(r.begin());
        t.feed(r.render(m));
        expectShows(t, m, utf8, "after begin");
      }
    }
    EXPECT_TRUE(t.regionIsWorkArea());
  }
}

// With i from 0 to 1024 the number keeps five digits, so each line is 64 characters long and fits
// on a row.
std::string listingLine(int i) {
  return "C~N" + std::to_string(10000 + i) + "AB Q~N0HUB.#NOCAL.CA.USA.NA O~910906 N~JOE L~SPRINGFIELD";
}

TEST(TerminalRenderer, ScrollCostsTheNewLineNotARedraw) {
  ScreenModel m;
  m.setColours(14, 9);
  m.clear();
  TerminalRenderer r(true);
  FakeTerminal t(true);
  t.feed(r.begin());
  // Row 25 lies below the scrolling region, so this text must survive all the scrolling that
  // follows.
  m.locate(25, 12);
  m.write("Hit any key to stop");
  m.locate(1, 1);
  for (int i = 0; i < 24; ++i) m.print(listingLine(i));
  t.feed(r.render(m));

  // One more line: a scroll of rows 1..24 and the new text, nothing else.
  m.print(listingLine(24));
  std::string bytes = r.render(m);
  t.feed(bytes);
  expectShows(t, m, true, "after one scroll");
  EXPECT_NE(bytes.find('\n'), std::string::npos);
  // 64 characters of text leave 16 bytes for the scroll, cursor moves and colours.
  EXPECT_LE(bytes.size(), listingLine(24).size() + 16) << "bytes: " << bytes;

  // A long listing drawn once per line costs little more than its text.
  std::size_t text = 0, sent = 0;
  for (int i = 25; i < 1025; ++i) {
    m.print(listingLine(i));
    text += listingLine(i).size() + 2;
    std::string b = r.render(m);
    sent += b.size();
    t.feed(b);
  }
  expectShows(t, m, true, "after the listing");
  // Each line counts as 66 bytes with its line end, so the average allowed is 82.5 bytes a line.
  EXPECT_LE(sent, text * 5 / 4);

  // The same screen drawn from scratch costs the whole screen.
  std::string redraw = r.begin();
  redraw += r.render(m);
  EXPECT_GT(redraw.size(), 24 * listingLine(0).size());
}

TEST(TerminalRenderer, UnchangedScreenSendsNothing) {
  ScreenModel m;
  TerminalRenderer r(true);
  FakeTerminal t(true);
  t.feed(r.begin());
  m.write("hello");
  t.feed(r.render(m));
  EXPECT_EQ(r.render(m), "");
  m.locate(3, 3);  // only the cursor moves
  EXPECT_EQ(r.render(m), "\x1b[3;3H");
}

TEST(TerminalRenderer, ColoursAsSgr) {
  // Foreground 7 and background 0 map to 39 and 49, the terminal's own defaults, rather than to 37
  // and 40.
  const struct {
    int dos, fg, bg;
  } cases[] = {{0, 30, 49}, {1, 34, 44},  {2, 32, 42},  {3, 36, 46},   {4, 31, 41},  {5, 35, 45},
               {6, 33, 43}, {7, 39, 47},  {8, 90, 100}, {9, 94, 104},  {10, 92, 102}, {11, 96, 106},
               {12, 91, 101}, {13, 95, 105}, {14, 93, 103}, {15, 97, 107}};
  for (const auto& c : cases) {
    EXPECT_EQ(TerminalRenderer::foregroundCode(c.dos), c.fg) << c.dos;
    EXPECT_EQ(TerminalRenderer::backgroundCode(c.dos), c.bg) << c.dos;
  }

  // The editor's yellow on light blue.
  ScreenModel m;
  m.setColours(14, 9);
  m.write("V");
  TerminalRenderer r(true);
  // The returned bytes are not needed, but the call sets the renderer's starting state; without it
  // the exact comparison below would have no known ground.
  r.begin();
  EXPECT_EQ(r.render(m), "\x1b[93;104mV");
}

TEST(TerminalRenderer, BoxGlyphsByLocale) {
  ScreenModel m;
  m.write("\xc9\xcd\xbb");
  TerminalRenderer utf8(true), ascii(false);
  utf8.begin();
  ascii.begin();
  EXPECT_EQ(utf8.render(m), "\u2554\u2550\u2557");
  EXPECT_EQ(ascii.render(m), "+=+");
}

TEST(TerminalRenderer, EndLeavesTheTextReadable) {
  {  // cursor after the program's last words: on to a fresh line
    ScreenModel m;
    m.locate(24, 1);
    m.write("*** ERROR # > 61");
    TerminalRenderer r(true);
    FakeTerminal t(true);
    t.feed(r.begin());
    // There was no render() before this, so end() itself must draw what is still unsent; the
    // asterisk checked below proves it.
    std::string bytes = r.end(m);
    t.feed(bytes);
    // Attributes are reset and the region is opened to the full screen, in that order.
    EXPECT_NE(bytes.find("\x1b[0m\x1b[r"), std::string::npos);
    EXPECT_EQ(t.row(), 25);
    EXPECT_EQ(t.col(), 1);
    EXPECT_EQ(t.at(24, 1).ch, '*');
  }
  {  // cleared screen, cursor at row 25 column 1: the shell takes it there
    ScreenModel m;
    m.setColours(14, 9);
    m.clear();
    m.locate(25, 1);
    TerminalRenderer r(true);
    FakeTerminal t(true);
    t.feed(r.begin());
    std::string bytes = r.end(m);
    t.feed(bytes);
    // The cursor already stands at column 1, so a further line end would only scroll the screen.
    EXPECT_EQ(bytes.find("\r\n"), std::string::npos);
    EXPECT_EQ(t.row(), 25);
    EXPECT_EQ(t.col(), 1);
    EXPECT_EQ(t.at(10, 10), (Cell{' ', 14, 9}));
  }
}

}  // namespace
}  // namespace wp
