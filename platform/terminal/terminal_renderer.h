#pragma once
// Draws a ScreenModel on a terminal, the way tmux does: it keeps its own
// copy of what the terminal shows and writes only the cells that differ
// from the model, in the codes the terminal's entry gives
// (terminal_codes.h). On a terminal of the ANSI family with a scroll
// region, scrolls of rows 1..24 that the model reports are done by the
// terminal itself inside a scroll region of rows 1..24, so a long listing
// costs little more than its own text; elsewhere the rows a scroll changed
// are drawn. Pure: it returns bytes and makes no system call.
//
// Colours: the 16 colours of the DOS text palette become ANSI colours (on
// the ANSI family as SGR, the bright ones as 90..97 / 100..107; light grey
// on black, the DOS default, is the terminal's own default foreground and
// background); a terminal without colours gets none, only its plain
// attributes, and every cell stays where it is.
// Glyphs: code page 437 as UTF-8, or ASCII stand-ins when the terminal's
// locale is not UTF-8.
//
// The model occupies rows 1..25 and columns 1..80 of the terminal, which
// must be at least that large (the platform checks). Blanks are written as
// blanks, except the rows a scroll brings in: those take the current
// background colour, as on xterm, tmux, the Linux console and the other
// common terminals (back colour erase).

#include <string>
#include <utility>

#include "platform/terminal/screen_model.h"
#include "platform/terminal/terminal_codes.h"

namespace wp {

class TerminalRenderer {
 public:
  explicit TerminalRenderer(bool utf8, TerminalCodes codes = ansiTerminalCodes())
      : utf8_(utf8), codes_(std::move(codes)) {}

  // Takes over the terminal (again, after a resize): default colours, the
  // terminal cleared, the scroll region set to rows 1..24. The next render()
  // then draws every cell that is not blank in the default colours.
  std::string begin();
  // Brings the terminal up to date with the model and puts the terminal's
  // cursor where the model's is. Consumes the model's scroll count and
  // cleared mark.
  std::string render(ScreenModel& model);
  // Hands the terminal back: the last frame, default colours, scrolling of
  // the whole terminal, and the cursor at the model's cursor, moved on to
  // the start of a blank line when the program's text is in the way, so
  // what the program leaves stays readable below the shell's next prompt.
  std::string end(ScreenModel& model);

  // Plain attributes, scrolling of the whole terminal, the terminal cleared:
  // for text that is not the screens (a terminal too small for them).
  std::string plainScreen() const;
  // What hands the terminal back from a signal handler, whatever was being
  // sent: CAN (ends a cut-off sequence), plain attributes, scrolling of the
  // whole terminal, the cursor made visible (outside the ANSI family by
  // `cursorVisible`, the entry's cnorm), the cursor below the prompt row.
  std::string resetFromAnywhere(const std::string& cursorVisible) const;

  // What this renderer believes the terminal shows (for tests).
  const Cell& shown(int row, int col) const { return shown_[row - 1][col - 1]; }

  // The SGR parameters of a foreground and a background colour (0..15).
  static int foregroundCode(int fg);
  static int backgroundCode(int bg);

 private:
  bool ansi() const { return codes_.family == TerminalCodes::Family::kAnsi; }
  bool terminalScrolls() const { return ansi() && codes_.scrollRegion; }
  void setColours(int fg, int bg);
  void sendColours(int fg, int bg);
  // The cursor to (row, col), in the terminal's own addressing.
  std::string address(int row, int col) const;
  bool rewriteGap(int row, int col, const ScreenModel& model) const;
  void moveTo(int row, int col, const ScreenModel& model);
  void putCell(int row, int col, const Cell& c);
  void scrollUp(int count, const ScreenModel& model);
  void glyph(unsigned char ch);

  bool utf8_;
  TerminalCodes codes_;
  std::string out_;
  Cell shown_[ScreenModel::kRows][ScreenModel::kCols];
  bool fresh_ = true;  // nothing of the model drawn since begin()
  bool cursorKnown_ = false;
  int curRow_ = 1, curCol_ = 1;
  bool coloursKnown_ = false;
  int fg_ = 7, bg_ = 0;
};

}  // namespace wp
