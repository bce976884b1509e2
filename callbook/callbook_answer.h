#pragma once
// What the callbook service answers on its multiplex socket.
//
//  - Installation check (AH = the service's identifier, AL = 00h): AL = 01h.
//  - Lookup (AL = 01h): the call sign is the request block from offset 6 up
//    to the first blank (or zero byte, or the block's end), letter case
//    ignored. Found: the reply area gets the call sign at offset 1, the
//    first name at 70, the city at 120, the state at 141 and the zip code
//    at 144, each followed by a zero byte, all in upper case (the lengths
//    are cut so each text and its zero byte fit the field the editor reads:
//    name 12, city 21, state 3, zip 7 bytes). Unknown, or a block too short
//    to hold a call sign: the area is left as it came. AX comes back as for
//    the installation check.
//  - Anything else (another AH, another AL): the registers are left alone,
//    which a caller reads as "not installed".

#include <cstdint>
#include <string>
#include <string_view>

#include "callbook/callbook_table.h"
#include "platform/multiplex.h"

namespace wp {

void answerCallbookCall(const CallbookTable& table, std::uint8_t id, Registers& regs,
                        std::string_view request, std::string& reply);

}  // namespace wp
