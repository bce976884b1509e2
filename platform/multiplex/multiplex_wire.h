#pragma once
// The bytes of one multiplex call on the socket, the one codec the client
// (multiplex.cpp) and the service side (multiplex_service.cpp) share. All
// numbers little-endian:
//   request:  AX, BX, CX, DX (4 x u16), n (u32), n bytes of request block,
//             and, when n > 0, the kReplyAreaSize bytes of the reply area;
//   answer:   AX (u16), and, when the request had a block, the
//             kReplyAreaSize bytes of the reply area as the service left it.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/multiplex/multiplex.h"

namespace wp {

// AX, BX, CX, DX and the request block's length.
inline constexpr std::size_t kMultiplexHeaderSize = 12;
// The longest request block a service takes; the editor's lookup sends a
// little over 500 bytes. Anything longer is not a call of this system.
inline constexpr std::size_t kMaxRequestBlock = 4096;

// The request of one call: the registers, the block's length, the block and,
// when there is a block, `area` cut or padded with blanks to kReplyAreaSize.
std::string encodeMultiplexRequest(const Registers& regs, std::string_view block,
                                   std::string_view area);

// The size of the whole request whose first kMultiplexHeaderSize bytes are
// `header`; nothing when its block would be longer than kMaxRequestBlock.
std::optional<std::size_t> multiplexRequestSize(std::string_view header);

// A request as the service reads it. `bytes` is a whole request, exactly
// multiplexRequestSize(bytes) long. BP, SI, DI, flags, DS and ES are zero.
struct MultiplexRequest {
  Registers regs;
  std::string block;
  std::string area;  // empty for a call without a block
};
MultiplexRequest decodeMultiplexRequest(std::string_view bytes);

// The answer: AX, then, for a call with a block (`withArea`), `area` cut or
// padded with blanks to kReplyAreaSize.
std::string encodeMultiplexAnswer(std::uint16_t ax, std::string_view area, bool withArea);
// The size of the answer to a call with or without a block.
std::size_t multiplexAnswerSize(bool withArea);
// What the client takes from a whole answer (multiplexAnswerSize bytes):
// AX into regs.ax and, when the answer carries the area and `area` is given,
// the area into *area.
void decodeMultiplexAnswer(std::string_view bytes, Registers& regs, std::string* area);

}  // namespace wp
