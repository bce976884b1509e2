#pragma once
// What the callbook service answers on its multiplex socket.
//
//  - Installation check (AH = the service's identifier, AL = 00h): AL = 01h.
//  - Lookup (AL = 01h): the call sign the request block asks for, letter
//    case ignored (common/callbook_protocol.h has the block and the area).
//    Found: the reply area gets the call sign and the four texts of its
//    entry, all in upper case (the table holds them cut to the room of
//    their fields). Unknown, or a block too short to hold a call sign: the
//    area is left as it came. AX comes back as for the installation check.
//  - Anything else (another AH, another AL): the registers are left alone,
//    which a caller reads as "not installed".

#include <cstdint>
#include <string>
#include <string_view>

#include "callbook/callbook_table.h"
#include "platform/multiplex/multiplex.h"

namespace wp {

void answerCallbookCall(const CallbookTable& table, std::uint8_t id, Registers& regs,
                        std::string_view request, std::string& reply);

}  // namespace wp
