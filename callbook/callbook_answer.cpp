#include "callbook/callbook_answer.h"

#include <cstring>

namespace wp {

namespace {

constexpr std::size_t kCallsignAt = 1;
constexpr std::size_t kNameAt = 70;
constexpr std::size_t kCityAt = 120;
constexpr std::size_t kStateAt = 141;
constexpr std::size_t kZipAt = 144;
constexpr std::size_t kRequestCallsignAt = 6;

void put(std::string& area, std::size_t at, std::string_view text) {
  std::memcpy(area.data() + at, text.data(), text.size());
  area[at + text.size()] = '\0';
}

}  // namespace

void answerCallbookCall(const CallbookTable& table, std::uint8_t id, Registers& regs,
                        std::string_view request, std::string& reply) {
  if ((regs.ax >> 8) != id) return;
  const unsigned function = regs.ax & 0xFF;
  if (function != 0x00 && function != 0x01) return;
  regs.ax = static_cast<std::uint16_t>((id << 8) | 0x01);
  if (function == 0x00 || request.size() <= kRequestCallsignAt || reply.size() < kReplyAreaSize)
    return;

  std::string_view call = request.substr(kRequestCallsignAt);
  call = call.substr(0, call.find_first_of(std::string_view(" \0", 2)));
  const auto entry = table.find(call);
  if (!entry) return;
  put(reply, kCallsignAt, entry->callsign);
  put(reply, kNameAt, entry->name);
  put(reply, kCityAt, entry->city);
  put(reply, kStateAt, entry->state);
  put(reply, kZipAt, entry->zip);
}

}  // namespace wp
