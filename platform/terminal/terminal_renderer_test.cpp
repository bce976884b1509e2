#include "platform/terminal/terminal_renderer.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "platform/text/cp437.h"
#include "testing/virtual_terminal.h"

namespace wp {
namespace {

// The renderer's bytes go to a terminal larger than 80x25, so that a stray
// write outside the model's area shows.
VirtualTerminal makeTerminal(bool utf8) { return VirtualTerminal(30, 90, utf8); }

// A terminal cell as the model's cell: the glyph as its code page 437 byte
// in UTF-8 mode (a blank stays a blank), the ASCII character otherwise.
Cell asModelCell(const VirtualTerminal::Cell& c, bool utf8) {
  unsigned char ch = ' ';
  if (!utf8) {
    ch = static_cast<unsigned char>(c.ch);
  } else if (c.ch != U' ') {
    auto back = unicodeToCp437(c.ch);
    if (back) {
      ch = *back;
    } else {
      ADD_FAILURE() << "glyph outside the code page: " << int(c.ch);
    }
  }
  return Cell{ch, static_cast<std::uint8_t>(c.fg), static_cast<std::uint8_t>(c.bg)};
}

// Checks that the terminal shows what the model holds (glyphs in UTF-8 mode
// are compared as code page 437 bytes; in ASCII mode as their stand-ins).
void expectShows(const VirtualTerminal& t, const ScreenModel& m, bool utf8, const std::string& when) {
  int bad = 0;
  for (int r = 1; r <= ScreenModel::kRows; ++r) {
    for (int c = 1; c <= ScreenModel::kCols; ++c) {
      Cell want = m.cell(r, c);
      if (want.ch == 0) want.ch = ' ';
      if (!utf8) want.ch = static_cast<unsigned char>(cp437ToAscii(want.ch));
      const Cell got = asModelCell(t.at(r, c), utf8);
      if (!(got == want) && bad++ < 5) {
        ADD_FAILURE() << when << ": row " << r << " col " << c << " shows '" << got.ch << "' "
                      << int(got.fg) << "/" << int(got.bg) << ", model '" << want.ch << "' "
                      << int(want.fg) << "/" << int(want.bg);
      }
    }
  }
  // Nothing outside the 80x25 area.
  for (int r = 1; r <= t.rows(); ++r)
    for (int c = 1; c <= t.cols(); ++c)
      if ((r > 25 || c > 80) && t.at(r, c).ch != U' ' && bad++ < 5)
        ADD_FAILURE() << when << ": stray glyph at " << r << "," << c;
  EXPECT_EQ(t.unknown(), "") << when;
  EXPECT_EQ(t.row(), m.row()) << when;
  EXPECT_EQ(t.col(), m.col()) << when;
}

TEST(TerminalRenderer, RandomSessionsShowTheModel) {
  for (bool utf8 : {true, false}) {
    std::mt19937 rng(utf8 ? 1991 : 906);
    ScreenModel m;
    TerminalRenderer r(utf8);
    VirtualTerminal t = makeTerminal(utf8);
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
    EXPECT_TRUE(t.top() == 1 && t.bottom() == 24);
  }
}

std::string listingLine(int i) {
  return "C~N" + std::to_string(10000 + i) + "AB Q~N0HUB.#NOCAL.CA.USA.NA O~910906 N~JOE L~SPRINGFIELD";
}

TEST(TerminalRenderer, ScrollCostsTheNewLineNotARedraw) {
  ScreenModel m;
  m.setColours(14, 9);
  m.clear();
  TerminalRenderer r(true);
  VirtualTerminal t = makeTerminal(true);
  t.feed(r.begin());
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
  EXPECT_LE(sent, text * 5 / 4);

  // The same screen drawn from scratch costs the whole screen.
  std::string redraw = r.begin();
  redraw += r.render(m);
  EXPECT_GT(redraw.size(), 24 * listingLine(0).size());
}

TEST(TerminalRenderer, UnchangedScreenSendsNothing) {
  ScreenModel m;
  TerminalRenderer r(true);
  VirtualTerminal t = makeTerminal(true);
  t.feed(r.begin());
  m.write("hello");
  t.feed(r.render(m));
  EXPECT_EQ(t.unknown(), "");
  EXPECT_EQ(r.render(m), "");
  m.locate(3, 3);  // only the cursor moves
  EXPECT_EQ(r.render(m), "\x1b[3;3H");
}

TEST(TerminalRenderer, ColoursAsSgr) {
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
    VirtualTerminal t = makeTerminal(true);
    t.feed(r.begin());
    std::string bytes = r.end(m);
    t.feed(bytes);
    EXPECT_EQ(t.unknown(), "");
    EXPECT_NE(bytes.find("\x1b[0m\x1b[r"), std::string::npos);
    EXPECT_EQ(t.row(), 25);
    EXPECT_EQ(t.col(), 1);
    EXPECT_EQ(t.at(24, 1).ch, U'*');
  }
  {  // cleared screen, cursor at row 25 column 1: the shell takes it there
    ScreenModel m;
    m.setColours(14, 9);
    m.clear();
    m.locate(25, 1);
    TerminalRenderer r(true);
    VirtualTerminal t = makeTerminal(true);
    t.feed(r.begin());
    std::string bytes = r.end(m);
    t.feed(bytes);
    EXPECT_EQ(t.unknown(), "");
    EXPECT_EQ(bytes.find("\r\n"), std::string::npos);
    EXPECT_EQ(t.row(), 25);
    EXPECT_EQ(t.col(), 1);
    EXPECT_EQ(t.at(10, 10), (VirtualTerminal::Cell{U' ', 14, 9}));
  }
}

}  // namespace
}  // namespace wp
