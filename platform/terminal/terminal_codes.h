#pragma once
// What the terminal renderer sends for each thing it does, as a terminal's
// terminfo entry says (terminal_entry.h reads one). Two families:
//  - ANSI: the entry's cursor addressing is the ECMA-48 one (cup
//    "\E[%i%p1%d;%p2%dH", as xterm, screen, tmux, the Linux console and
//    the VT100 have it). The renderer then uses the short ECMA-48 forms
//    those terminals share: CUP without its default 1s, CUF for a jump to
//    the right, ED to clear, one SGR for both colours, the bright colours
//    as SGR 90..97 and 100..107, and DECSTBM for the scroll region of rows
//    1 to 24 when the entry has one (csr) in that form;
//  - terminfo: any other entry with cursor addressing. Everything comes from
//    the entry's own strings: cup for every move, clear, sgr0, setaf and
//    setab; no scroll region (a scroll is drawn as the rows it changes).
// colours 0 means the entry has none: nothing but the plain attributes is
// sent, and the screens keep their layout.

#include <functional>
#include <string>

namespace wp {

struct TerminalCodes {
  enum class Family { kAnsi, kTerminfo };
  Family family = Family::kAnsi;
  int colours = 16;           // the entry's colours (0: none)
  bool scrollRegion = true;   // ANSI: DECSTBM may be used
  // The terminfo family's strings, parameters filled in (row and column
  // counted from 1; colours in ANSI order, 0..colours-1).
  std::function<std::string(int row, int col)> cursorAddress;
  std::function<std::string(int colour)> foreground;
  std::function<std::string(int colour)> background;
  std::string clearScreen;
  std::string plainAttributes;
};

// The ANSI family with 16 colours and a scroll region: the forms the
// renderer sent before it read any entry.
inline TerminalCodes ansiTerminalCodes() { return TerminalCodes{}; }

}  // namespace wp
