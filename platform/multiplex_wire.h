#pragma once
// The bytes of one multiplex call on the socket, shared by the client
// (multiplex.cpp) and the service side (multiplex_service.cpp). See
// multiplex.h for the format.

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/multiplex.h"

namespace wp {

// AX, BX, CX, DX and the request block's length.
inline constexpr std::size_t kMultiplexHeaderSize = 12;
// The longest request block a service takes; the editor's lookup sends a
// little over 500 bytes. Anything longer is not a call of this system.
inline constexpr std::size_t kMaxRequestBlock = 4096;

inline void putU16(std::string& out, std::uint16_t v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>(v >> 8);
}

inline std::uint16_t getU16(std::string_view in, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(in[at]) |
                                    (static_cast<unsigned char>(in[at + 1]) << 8));
}

inline std::uint32_t getU32(std::string_view in, std::size_t at) {
  return static_cast<std::uint32_t>(getU16(in, at)) |
         (static_cast<std::uint32_t>(getU16(in, at + 2)) << 16);
}

// The request of one call: the registers, the block's length, the block and,
// when there is a block, `area` (kReplyAreaSize bytes).
inline std::string encodeMultiplexRequest(const Registers& regs, std::string_view block,
                                          std::string_view area) {
  std::string out;
  out.reserve(kMultiplexHeaderSize + block.size() + area.size());
  putU16(out, regs.ax);
  putU16(out, regs.bx);
  putU16(out, regs.cx);
  putU16(out, regs.dx);
  const auto n = static_cast<std::uint32_t>(block.size());
  putU16(out, static_cast<std::uint16_t>(n & 0xFFFF));
  putU16(out, static_cast<std::uint16_t>(n >> 16));
  out += block;
  if (!block.empty()) out += area;
  return out;
}

// True when the peer of a connected Unix socket runs as this user.
bool peerIsThisUser(int fd);

}  // namespace wp
