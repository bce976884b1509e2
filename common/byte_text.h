#pragma once
// The byte-text rules every program of the board applies: blanks taken off
// the ends of a text, letters a..z upper-cased, and numbers read from and
// written as text the way the board's programs have always done it.
//
// Texts are byte strings. A blank is code 32 alone (tabs and other controls
// are text); upper-casing touches a..z alone, so 8-bit characters (code
// page 437) stay as they are.

#include <string>
#include <string_view>

#include "platform/text/ascii_case.h"

namespace wp {

// The text without blanks at its start, at its end, or at both ends. The
// result views the argument's bytes.
constexpr std::string_view trimLeadingBlanks(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  return text;
}
constexpr std::string_view trimTrailingBlanks(std::string_view text) {
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}
constexpr std::string_view trimBlanks(std::string_view text) {
  return trimTrailingBlanks(trimLeadingBlanks(text));
}
// True when the text is empty or holds nothing but blanks.
constexpr bool isBlank(std::string_view text) { return trimLeadingBlanks(text).empty(); }

// upperAscii() for one character or key code: platform/text/ascii_case.h.
// The text with a..z turned into A..Z, every other byte unchanged.
std::string upperCaseAscii(std::string_view text);
void upperCaseAsciiInPlace(std::string& text);

// A callsign as every prompt and lookup takes it: blanks off both ends,
// upper-cased.
std::string normaliseCallsign(std::string_view typed);

// The leading numeric part of a text: leading blanks skipped, an optional
// sign, digits, an optional fraction; reading stops at the first character
// that cannot continue the number. 0 when there is none.
double leadingNumber(std::string_view text);

// The nearest integer, a half going to the even neighbour. Values beyond the
// range of long long are clamped to it.
long long roundHalfEven(double value);

// A number written into a message: the place of the sign (a blank, or "-")
// and the digits: " 12", "-3".
std::string numberAsText(long long n);
// A number shown as a number: as numberAsText, then a trailing blank: " 12 ".
std::string numberShown(long long n);

}  // namespace wp
