/*
 * Runs parseUnsigned over a table of texts and bases and compares the whole optional, so a refused
 * text and a parsed zero can't be confused.
 */
#include "platform/text/unsigned_number.h"

#include <gtest/gtest.h>

#include <string>

namespace wp {
namespace {

// The limit is checked before the last digit is added: for 18446744073709551616 the value so far
// is 1844674407370955161, above (UINT64_MAX - 6) / 10 = 1844674407370955160, so nothing wraps.
TEST(UnsignedNumber, DigitsAloneOfTheBaseUpTo64Bits) {
  const struct {
    std::string text;
    unsigned base;
    std::optional<std::uint64_t> value;
  } cases[] = {
      {"0", 10, 0},
      {"0042", 10, 42},
      {"4294967295", 10, 4294967295u},
      {"18446744073709551615", 10, UINT64_MAX},
      {"18446744073709551616", 10, std::nullopt},  // one too many
      {"99999999999999999999", 10, std::nullopt},
      {"", 10, std::nullopt},
      {" 1", 10, std::nullopt},
      {"1 ", 10, std::nullopt},
      {"+1", 10, std::nullopt},
      {"-1", 10, std::nullopt},
      {"1.5", 10, std::nullopt},
      {"ff", 10, std::nullopt},
      {"ff", 16, 255},
      {"CB", 16, 203},
      {"0x1", 16, std::nullopt},  // the prefix is the caller's to take off
      {"g", 16, std::nullopt},
      {"ffffffffffffffff", 16, UINT64_MAX},
      {"10000000000000000", 16, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parseUnsigned(c.text, c.base), c.value) << c.text << " base " << c.base;
}

}  // namespace
}  // namespace wp
