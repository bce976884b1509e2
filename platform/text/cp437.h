#pragma once
// Code page 437, the character set of the DOS text screen, for a terminal
// that does not speak it: each of the 256 glyphs as UTF-8, or as a plain
// ASCII stand-in when the terminal's locale is not UTF-8 (box lines become
// "+", "-", "=", "|"), and typed Unicode characters back to their byte.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace wp {

// The Unicode code point of a glyph (0 shows as a blank).
char32_t cp437ToUnicode(unsigned char ch);
// The glyph as UTF-8 bytes.
std::string_view cp437ToUtf8(unsigned char ch);
// A printable ASCII character that stands in for the glyph.
char cp437ToAscii(unsigned char ch);
// The byte whose glyph is the Unicode character (U+263A gives 1, U+2554
// gives 201); nothing for characters the code page lacks and for the
// control characters U+0000..U+001F and U+007F.
std::optional<unsigned char> unicodeToCp437(char32_t cp);

// A Unicode code point as UTF-8 bytes.
std::string encodeUtf8(char32_t cp);

}  // namespace wp
