/*
 * Builds and takes apart the byte strings of a multiplex call at fixed offsets: registers from 0,
 * block length at 8, block from 12, reply area straight after the block. A reader gathers the 12
 * header bytes, asks multiplexRequestSize for the full length, and hands the whole request to
 * decodeMultiplexRequest, which does not check the length itself. An empty block leaves out the
 * reply area in the encoder, the size and the decoder alike, so these must change together.
 */
#include "platform/multiplex/multiplex_wire.h"

namespace wp {

namespace {

void putU16(std::string& out, std::uint16_t v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>(v >> 8);
}

std::uint16_t getU16(std::string_view in, std::size_t at) {
  // Without the unsigned casts a signed char would extend its sign: the bytes B0 A0 would read as
  // 0xFFB0 instead of 0xA0B0.
  return static_cast<std::uint16_t>(static_cast<unsigned char>(in[at]) |
                                    (static_cast<unsigned char>(in[at + 1]) << 8));
}

std::uint32_t getU32(std::string_view in, std::size_t at) {
  return static_cast<std::uint32_t>(getU16(in, at)) |
         (static_cast<std::uint32_t>(getU16(in, at + 2)) << 16);
}

void putArea(std::string& out, std::string_view area) {
  // substr stops at the end of a short area, so cut is at most kReplyAreaSize long and the padding
  // count below cannot wrap.
  const std::string_view cut = area.substr(0, kReplyAreaSize);
  out += cut;
  out.append(kReplyAreaSize - cut.size(), ' ');
}

}  // namespace

std::string encodeMultiplexRequest(const Registers& regs, std::string_view block,
                                   std::string_view area) {
  std::string out;
  out.reserve(kMultiplexHeaderSize + block.size() + kReplyAreaSize);
  putU16(out, regs.ax);
  putU16(out, regs.bx);
  putU16(out, regs.cx);
  putU16(out, regs.dx);
  const auto n = static_cast<std::uint32_t>(block.size());
  putU16(out, static_cast<std::uint16_t>(n & 0xFFFF));
  putU16(out, static_cast<std::uint16_t>(n >> 16));
  out += block;
  if (!block.empty()) putArea(out, area);
  return out;
}

std::optional<std::size_t> multiplexRequestSize(std::string_view header) {
  const std::uint32_t n = getU32(header, 8);
  // Tested before the addition, so a length such as 0xFFFFFFFF never enters the sum.
  if (n > kMaxRequestBlock) return std::nullopt;
  return kMultiplexHeaderSize + n + (n > 0 ? kReplyAreaSize : 0);
}

MultiplexRequest decodeMultiplexRequest(std::string_view bytes) {
  MultiplexRequest r;
  r.regs.ax = getU16(bytes, 0);
  r.regs.bx = getU16(bytes, 2);
  r.regs.cx = getU16(bytes, 4);
  r.regs.dx = getU16(bytes, 6);
  const std::uint32_t n = getU32(bytes, 8);
  r.block.assign(bytes.substr(kMultiplexHeaderSize, n));
  if (n > 0) r.area.assign(bytes.substr(kMultiplexHeaderSize + n, kReplyAreaSize));
  return r;
}

std::string encodeMultiplexAnswer(std::uint16_t ax, std::string_view area, bool withArea) {
  std::string out;
  out.reserve(multiplexAnswerSize(withArea));
  putU16(out, ax);
  if (withArea) putArea(out, area);
  return out;
}

std::size_t multiplexAnswerSize(bool withArea) { return 2 + (withArea ? kReplyAreaSize : 0); }

void decodeMultiplexAnswer(std::string_view bytes, Registers& regs, std::string* area) {
  regs.ax = getU16(bytes, 0);
  // An answer of two bytes leaves *area as the caller had it.
  if (area && bytes.size() >= multiplexAnswerSize(true)) area->assign(bytes.substr(2, kReplyAreaSize));
}

}  // namespace wp
