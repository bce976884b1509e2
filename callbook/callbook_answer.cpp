/*
 * Filters one multiplex call through early returns, so registers and reply change only once the
 * checks before them have passed.
 */
#include "callbook/callbook_answer.h"

#include "common/callbook_protocol.h"

namespace wp {

void answerCallbookCall(const CallbookTable& table, std::uint8_t id, Registers& regs,
                        std::string_view request, std::string& reply) {
  if ((regs.ax >> 8) != id) return;
  const unsigned function = regs.ax & 0xFF;
  if (function != kCallbookInstallationCheck && function != kCallbookLookup) return;
  // Set before the lookup, so an unknown call sign still reports the service as present;
  // identifier 0x63 gives AX 0x6301.
  regs.ax = static_cast<std::uint16_t>((id << 8) | kCallbookInstalled);
  // The fixed offsets written below need the whole area, so a shorter reply gets no text.
  if (function == kCallbookInstallationCheck || reply.size() < kReplyAreaSize) return;
  const std::optional<std::string_view> call = requestedCallsign(request);
  if (!call) return;
  const auto entry = table.find(*call);
  if (!entry) return;
  putReplyText(reply, kReplyCallsignAt, entry->callsign);
  putReplyText(reply, kReplyName.offset, entry->name);
  putReplyText(reply, kReplyCity.offset, entry->city);
  putReplyText(reply, kReplyState.offset, entry->state);
  putReplyText(reply, kReplyZip.offset, entry->zip);
}

}  // namespace wp
