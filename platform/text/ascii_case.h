#pragma once
// Letters as the board's programs and the machine's file names compare
// them: a..z and A..Z alone have a case; every other byte (controls, 8-bit
// characters of code page 437) is its own and only match.

#include <string_view>

namespace wp {

// One character or key code with a..z turned into A..Z; any other value
// (other bytes, negative chars, key codes beyond 255) is returned unchanged.
constexpr int upperAscii(int c) { return c >= 'a' && c <= 'z' ? c - ('a' - 'A') : c; }
constexpr char upperAscii(char c) { return static_cast<char>(upperAscii(static_cast<int>(c))); }

// True when the texts are the same but for the case of a..z.
constexpr bool sameIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (upperAscii(a[i]) != upperAscii(b[i])) return false;
  return true;
}

}  // namespace wp
