// The bytes of a multiplex call, both ways, and the limits of a request.
#include "platform/multiplex/multiplex_wire.h"

#include <gtest/gtest.h>

namespace wp {
namespace {

// Takes ints because a braced list of char would reject values such as 0x99 as narrowing where
// char is signed.
std::string bytes(std::initializer_list<int> v) {
  std::string s;
  for (int b : v) s += static_cast<char>(b);
  return s;
}

TEST(MultiplexWire, RequestsAndAnswersByteForByte) {
  Registers regs;
  regs.ax = 0x9901;
  regs.bx = 0x0203;
  regs.cx = 0xA0B0;
  regs.dx = 0xFFFF;
  // The registers as they must appear, low byte first: 0x9901 becomes 01 99. Bytes that differ
  // within AX, BX and CX reveal a swapped order.
  const std::string head = bytes({0x01, 0x99, 0x03, 0x02, 0xB0, 0xA0, 0xFF, 0xFF});
  struct Case {
    const char* what;
    std::string block, area;
    std::string request;    // as encoded
    std::string areaSent;   // the area the service decodes
  };
  const std::string blanks(kReplyAreaSize, ' ');
  const std::string longArea(kReplyAreaSize + 7, 'x');
  // The cases cover both sides of the empty-block rule and both ways of fitting the area. The
  // 300-byte block is 0x012C, so its length reads 2C 01 and fails if only the low byte is written.
  const Case cases[] = {
      {"a call without a block carries no area", "", "ignored", head + bytes({0, 0, 0, 0}), ""},
      {"a block with a short area: padded with blanks", "AB", "xy",
       head + bytes({2, 0, 0, 0}) + "AB" + "xy" + std::string(kReplyAreaSize - 2, ' '),
       "xy" + std::string(kReplyAreaSize - 2, ' ')},
      {"a block with a long area: cut", "ABC", longArea,
       head + bytes({3, 0, 0, 0}) + "ABC" + std::string(kReplyAreaSize, 'x'),
       std::string(kReplyAreaSize, 'x')},
      {"a block of 300 bytes: the length's second byte", std::string(300, 'q'), blanks,
       head + bytes({0x2C, 0x01, 0, 0}) + std::string(300, 'q') + blanks, blanks},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string request = encodeMultiplexRequest(regs, c.block, c.area);
    EXPECT_EQ(request, c.request);
    // Only the header is passed, as a reader would have no more at that point. It stops here on a
    // mismatch, since decoding relies on this size.
    ASSERT_EQ(multiplexRequestSize(request.substr(0, kMultiplexHeaderSize)), request.size());
    const MultiplexRequest decoded = decodeMultiplexRequest(request);
    EXPECT_EQ(decoded.regs.ax, regs.ax);
    EXPECT_EQ(decoded.regs.bx, regs.bx);
    EXPECT_EQ(decoded.regs.cx, regs.cx);
    EXPECT_EQ(decoded.regs.dx, regs.dx);
    EXPECT_EQ(decoded.block, c.block);
    EXPECT_EQ(decoded.area, c.areaSent);

    // The answer to it, and what the client takes from it.
    const bool withArea = !c.block.empty();
    const std::string answer = encodeMultiplexAnswer(0x9901, "found", withArea);
    ASSERT_EQ(answer.size(), multiplexAnswerSize(withArea));
    EXPECT_EQ(answer.substr(0, 2), bytes({0x01, 0x99}));
    Registers back;
    // Preset text tells an area left alone from one overwritten with blanks or emptied.
    std::string area = "as it came";
    decodeMultiplexAnswer(answer, back, &area);
    EXPECT_EQ(back.ax, 0x9901);
    // "found" has five characters, so the rest of the area is blanks.
    EXPECT_EQ(area, withArea ? "found" + std::string(kReplyAreaSize - 5, ' ') : "as it came");
  }
}

TEST(MultiplexWire, ABlockLongerThanAnyCallHasNoSize) {
  // Eight zero bytes stand for the registers, then n follows low byte first: 4096 gives 00 10 00
  // 00.
  auto header = [](std::uint32_t n) {
    return std::string(8, '\0') + bytes({static_cast<int>(n & 0xFF), static_cast<int>((n >> 8) & 0xFF),
                                         static_cast<int>((n >> 16) & 0xFF), static_cast<int>(n >> 24)});
  };
  EXPECT_EQ(multiplexRequestSize(header(0)), kMultiplexHeaderSize);
  EXPECT_EQ(multiplexRequestSize(header(kMaxRequestBlock)),
            kMultiplexHeaderSize + kMaxRequestBlock + kReplyAreaSize);
  // The limit itself is accepted above; one byte more has no size, and neither has the largest
  // length the field can hold.
  EXPECT_EQ(multiplexRequestSize(header(kMaxRequestBlock + 1)), std::nullopt);
  EXPECT_EQ(multiplexRequestSize(header(0xFFFFFFFFu)), std::nullopt);
}

}  // namespace
}  // namespace wp
