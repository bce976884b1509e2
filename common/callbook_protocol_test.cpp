#include "common/callbook_protocol.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/multiplex/multiplex.h"

namespace wp {
namespace {

using namespace std::string_literals;

TEST(SamapiIdentifier, FromTheEnvironmentValue) {
  struct Case {
    std::optional<std::string> value;
    std::uint8_t id;
  };
  const Case cases[] = {
      {std::nullopt, 0x99}, {"", 0x99},     {"0", 0x99},     {"-5", 0x99},  {"ABC", 0x99},
      {"153", 0x99},        {" 9", 0x09},   {"200", 0xC8},   {"255", 0xFF}, {"1", 0x01},
      {"9.5", 0x0A},        {"8.5", 0x08},  {"12abc", 0x0C}, {"0.4", 0x99},
      // Numbers that do not fit AH select the default rather than stop.
      {"256", 0x99},        {"1000", 0x99}, {"99999999999999999999", 0x99},
      // Halves go to the even neighbour; reading stops at the first non-digit.
      {"2.5", 0x02},        {"3.5x", 0x04},  {"1e2", 0x01},   {"-1", 0x99},  {"70000", 0x99},
      {"x", 0x99},
  };
  for (const Case& c : cases)
    EXPECT_EQ(callbookIdFromSamapi(c.value), c.id) << (c.value ? *c.value : "(unset)");
}

TEST(CallbookRequest, BytesOfTheBlock) {
  const std::string block = callbookRequest("N0CALL");
  ASSERT_EQ(block.size(), 513u);
  EXPECT_EQ(block.substr(0, 12), std::string("\x04\0\0\0\0?N0CALL", 12));
  EXPECT_EQ(block.substr(12, 500), std::string(500, ' '));
  EXPECT_EQ(block[512], '\0');
}

TEST(CallbookRequest, TheCallsignItAsksFor) {
  const std::string head("\x04\0\0\0\0?", 6);
  struct Case {
    std::string block;
    std::optional<std::string> callsign;
  } cases[] = {
      {callbookRequest("N0CALL"), "N0CALL"},
      {head + "k1abc", "k1abc"},            // up to the block's end; case is the service's matter
      {head + "K1\0X "s, "K1"},             // or a zero byte
      {head + " N0CALL", ""},               // a blank first: no callsign at all
      {head, std::nullopt},                 // too short to hold one
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    const std::optional<std::string_view> got = requestedCallsign(c.block);
    ASSERT_EQ(got.has_value(), c.callsign.has_value()) << c.block;
    if (got) {
      EXPECT_EQ(*got, *c.callsign);
    }
  }
}

TEST(ReplyArea, FieldsLieApartInsideTheArea) {
  const ReplyField fields[] = {kReplyName, kReplyCity, kReplyState, kReplyZip};
  std::size_t end = kReplyCallsignAt;
  for (const ReplyField& f : fields) {
    EXPECT_GE(f.offset, end) << f.offset;
    end = f.offset + f.length;
  }
  EXPECT_LE(end, kReplyAreaSize);

  // What the service puts in a field is what the editor reads from it; a
  // field without its zero byte reads as empty.
  for (const ReplyField& f : fields) {
    std::string area(kReplyAreaSize, ' ');
    const std::string text(f.room(), 'A');
    putReplyText(area, f.offset, text);
    EXPECT_EQ(replyFieldText(area, f), text) << f.offset;
    EXPECT_EQ(area[f.offset + f.length], ' ') << "nothing written past the field";
    area[f.offset + f.room()] = 'B';
    EXPECT_EQ(replyFieldText(area, f), "") << f.offset;
  }
  EXPECT_EQ(replyFieldText(std::string(100, '\0'), kReplyCity), "") << "an area too short for the field";
}

}  // namespace
}  // namespace wp
