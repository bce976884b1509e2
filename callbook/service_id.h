#pragma once
// The multiplex identifier the callbook service answers on, read from text
// the way the editor reads SAMAPI: the leading decimal number (leading
// blanks skipped), rounded to the nearest whole number with a half going to
// the even neighbour; 1 to 255 is the identifier, anything else (no number,
// zero, negative, or above 255, which does not fit AH) gives 99h. So the
// service and the editor, started with the same SAMAPI, meet on one socket.

#include <cstdint>
#include <optional>
#include <string_view>

namespace wp {

inline constexpr std::uint8_t kDefaultCallbookId = 0x99;

std::uint8_t callbookIdFromSamapi(std::optional<std::string_view> samapi);

// The value of --id: a decimal number 1 to 255, or hexadecimal as 0x63 or
// 63h. Nothing when it is none of these.
std::optional<std::uint8_t> parseCallbookIdOption(std::string_view text);

}  // namespace wp
