#pragma once
// A running callbook service asked as the editor asks it: one lookup
// through the multiplex call, with the request block of the callbook
// protocol and a reply area of blanks. Header only, for the tests of the
// built service; they link the common layer, which holds the protocol.

#include <cstdint>
#include <string>

#include "common/callbook_protocol.h"
#include "platform/multiplex/multiplex.h"

namespace wp {

// The name the service on identifier `id` (under the runtime directory
// `xdg`) answers for `callsign`; "<none>" when the reply area does not hold
// the callsign (an unknown callsign, or no answer).
inline std::string callbookNameOf(const std::string& xdg, std::uint8_t id, const std::string& callsign) {
  std::string area(kReplyAreaSize, ' ');
  Registers regs;
  regs.ax = static_cast<std::uint16_t>(id << 8 | kCallbookLookup);
  multiplexCall(xdg, regs, callbookRequest(callsign), &area);
  if (area.find(callsign) == std::string::npos) return "<none>";
  return replyFieldText(area, kReplyName);
}

}  // namespace wp
