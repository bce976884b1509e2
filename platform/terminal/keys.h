#pragma once
// The keys as the programs see them, on the terminal and in scripted runs
// alike. Keys are bytes 1..255 as typed (not upper-cased). A key that
// delivers no single character (cursor and function keys, any escape
// sequence) arrives as one kKeyNothing, which no prompt gives a meaning.

#include "platform/text/ascii_case.h"

namespace wp {

inline constexpr int kKeyNothing = 0x100;
inline constexpr int kKeyEnter = 13;
inline constexpr int kKeyBackspace = 8;

// A key as the single-key prompts compare it: a..z upper-cased; a key that
// delivers no single character becomes 0, which no prompt gives a meaning.
inline char upperKey(int key) {
  if (key < 1 || key > 255) return 0;
  return static_cast<char>(upperAscii(key));
}

}  // namespace wp
