#pragma once
// The value of callbookd's --id option. Without the option the service
// takes its identifier from SAMAPI as the editor does
// (callbookIdFromSamapi, common/callbook_protocol.h).

#include <cstdint>
#include <optional>
#include <string_view>

namespace wp {

// The value of --id: a decimal number 1 to 255, or hexadecimal as 0x63 or
// 63h. Nothing when it is none of these.
std::optional<std::uint8_t> parseCallbookIdOption(std::string_view text);

}  // namespace wp
