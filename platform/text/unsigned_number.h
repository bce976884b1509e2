#pragma once
// A number written as digits alone, as the licence files, their dates and
// the command line give them: no blanks, no sign, no other character.

#include <cstdint>
#include <optional>
#include <string_view>

namespace wp {

// The value of `digits` in `base` (10, or 16 with a..f and A..F), or nothing
// when the text is empty, holds anything but digits of that base, or is too
// large for 64 bits. Leading zeros are digits like any other.
std::optional<std::uint64_t> parseUnsigned(std::string_view digits, unsigned base = 10);

}  // namespace wp
