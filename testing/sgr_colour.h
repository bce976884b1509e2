#pragma once
// Test support: the colour codes of SGR ("ESC [ ... m") read back into the
// DOS palette order of the screen model (0 black, 1 blue, 2 green, 3 cyan,
// 4 red, 5 magenta, 6 brown, 7 light grey, 8 to 15 their bright forms), for
// the readers of what a terminal was sent (virtual_terminal.h) or shows
// (the tmux pane of the end-to-end tests).
//
// One code at a time: 0 resets both colours to the reader's defaults, 39
// and 49 reset one; 30-37 and 90-97 set the foreground, 40-47 and 100-107
// the background. Returns false for any other code and leaves both alone.

namespace wp {

struct SgrColour {
  int fg;
  int bg;
};

// The DOS colour of the ANSI colour 0..7 (ANSI orders red before blue).
inline int dosOfAnsi(int ansi) {
  static constexpr int kDosOfAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  return kDosOfAnsi[ansi & 7];
}

inline bool applySgrCode(int code, SgrColour& colour, SgrColour defaults) {
  if (code == 0) {
    colour = defaults;
  } else if (code == 39) {
    colour.fg = defaults.fg;
  } else if (code == 49) {
    colour.bg = defaults.bg;
  } else if (code >= 30 && code <= 37) {
    colour.fg = dosOfAnsi(code - 30);
  } else if (code >= 90 && code <= 97) {
    colour.fg = 8 + dosOfAnsi(code - 90);
  } else if (code >= 40 && code <= 47) {
    colour.bg = dosOfAnsi(code - 40);
  } else if (code >= 100 && code <= 107) {
    colour.bg = 8 + dosOfAnsi(code - 100);
  } else {
    return false;
  }
  return true;
}

}  // namespace wp
