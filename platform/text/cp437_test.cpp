/*
 * Checks the code page table from two sides: chosen glyphs against literal UTF-8 and ASCII values,
 * then the bytes 1 to 255 through their code points and back.
 */
#include "platform/text/cp437.h"

#include <gtest/gtest.h>

namespace wp {
namespace {

TEST(Cp437, BoxAndSampleGlyphsAsUtf8AndAscii) {
  const struct {
    unsigned char ch;
    const char* utf8;
    char ascii;
  } cases[] = {
      {201, "\u2554", '+'}, {205, "\u2550", '='}, {187, "\u2557", '+'},
      {186, "\u2551", '|'}, {200, "\u255A", '+'}, {188, "\u255D", '+'},
      {196, "\u2500", '-'}, {179, "\u2502", '|'}, {219, "\u2588", '#'},
      {128, "\u00C7", 'C'}, {130, "\u00E9", 'e'}, {225, "\u00DF", 'B'},
      {1, "\u263A", 'o'},   {127, "\u2302", '^'}, {0, " ", ' '},
      {'A', "A", 'A'},      {'~', "~", '~'},      {255, "\u00A0", ' '},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(cp437ToUtf8(c.ch), c.utf8) << int(c.ch);
    EXPECT_EQ(cp437ToAscii(c.ch), c.ascii) << int(c.ch);
  }
}

TEST(Cp437, EveryGlyphIsPrintableAndMapsBack) {
  // Byte 0 is left out: it shows as a blank, as 0x20 does, and a blank can map back to one byte
  // only.
  for (int i = 1; i < 256; ++i) {
    const auto ch = static_cast<unsigned char>(i);
    char a = cp437ToAscii(ch);
    EXPECT_TRUE(a >= 0x20 && a < 0x7F) << i;
    char32_t cp = cp437ToUnicode(ch);
    ASSERT_TRUE(unicodeToCp437(cp)) << i;
    EXPECT_EQ(*unicodeToCp437(cp), ch) << i;
  }
  EXPECT_FALSE(unicodeToCp437(0x20AC));  // the euro sign is not in the set
  // Byte 10 has a glyph that passes the loop above, yet U+000A itself finds no byte.
  EXPECT_FALSE(unicodeToCp437(10));
}

}  // namespace
}  // namespace wp
