#pragma once
// Numbers read from text the way the board's programs have always read them.

#include <string_view>

namespace wp {

// The leading numeric part of a text: leading blanks skipped, an optional
// sign, digits, an optional fraction; reading stops at the first character
// that cannot continue the number. 0 when there is none.
double leadingNumber(std::string_view text);

// The nearest integer, a half going to the even neighbour. Values beyond the
// range of long long are clamped to it.
long long roundHalfEven(double value);

}  // namespace wp
