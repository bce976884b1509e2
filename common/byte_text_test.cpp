/*
 * Checks the byte-text functions with tables of cases, each pairing an input with its expected
 * result. The first two tests cover blanks and upper-casing, the other three the reading, rounding
 * and writing of numbers. The tests share no state, so they can run in any order.
 */
#include "common/byte_text.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace wp {
namespace {

using namespace std::string_literals;

TEST(ByteText, BlanksOffTheEnds) {
  struct Case {
    // These are std::string with the s suffix where a case holds a zero byte, since a plain
    // literal would be cut off there.
    std::string text, leading, trailing, both;
  } cases[] = {
      {"", "", "", ""},
      {"   ", "", "", ""},
      {"  A B  ", "A B  ", "  A B", "A B"},
      {"X", "X", "X", "X"},
      // Only code 32 is a blank: tabs, CR, NUL and 8-bit bytes are text.
      {"\t A \r", "\t A \r", "\t A \r", "\t A \r"},
      {" \0 "s, "\0 "s, " \0"s, "\0"s},
      {" \xFF\xE1 ", "\xFF\xE1 ", " \xFF\xE1", "\xFF\xE1"},
  };
  for (const Case& c : cases) {
    // Names the case in a failure of any of the four checks below; the quotes make blanks at the
    // ends visible.
    SCOPED_TRACE('"' + c.text + '"');
    EXPECT_EQ(trimLeadingBlanks(c.text), c.leading);
    EXPECT_EQ(trimTrailingBlanks(c.text), c.trailing);
    EXPECT_EQ(trimBlanks(c.text), c.both);
    EXPECT_EQ(isBlank(c.text), c.both.empty());
  }
}

TEST(ByteText, UpperCasesAsciiLettersOnly) {
  struct Case {
    std::string text, upper;
  } cases[] = {
      {"", ""},
      {"n0call", "N0CALL"},
      {"azAZ`{@[", "AZAZ`{@["},  // the neighbours of a..z and A..Z stay
      {"\x81\xE1\xA4x", "\x81\xE1\xA4X"},  // code page 437 letters are kept as they are
      {"a\0b"s, "A\0B"s},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(upperCaseAscii(c.text), c.upper) << c.text;
    // Works on a copy, as the function changes its argument and c is const.
    std::string inPlace = c.text;
    upperCaseAsciiInPlace(inPlace);
    EXPECT_EQ(inPlace, c.upper) << c.text;
  }
  // Key codes: a..z only; other keys, 8-bit codes and codes beyond a byte
  // pass through.
  const int keys[] = {0, '`', '{', 'A', 'Z', '1', 0xE1, 0x148, -1};
  for (int key : keys) EXPECT_EQ(upperAscii(key), key) << key;
  EXPECT_EQ(upperAscii('q'), 'Q');
  // The char form is checked apart from the int one: where char is signed, E1h is a negative value
  // and must still come back unchanged.
  EXPECT_EQ(upperAscii(static_cast<char>(0xE1)), static_cast<char>(0xE1));
  EXPECT_EQ(normaliseCallsign("  k1abc/p "), "K1ABC/P");
}

// The cases cover where reading stops: "1.2.3" ends at the second point, "12 34" at the inner
// blank, and a sign or point without digits gives 0.
TEST(NumberText, LeadingNumericPart) {
  struct Case {
    const char* text;
    double value;
  } cases[] = {
      {"123", 123},  {"  42abc", 42}, {"-5", -5},   {"+7", 7},   {"2.5", 2.5}, {".5", 0.5},
      {"-.25x", -0.25}, {"abc", 0},   {"", 0},      {"-", 0},    {".", 0},     {"1.2.3", 1.2},
      {"12 34", 12},     {"40000", 40000},
  };
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(leadingNumber(c.text), c.value) << '"' << c.text << '"';
}

// Halves on both sides of zero are needed, since adding 0.5 and cutting off would pass some of
// them: 1.5 gives 2 either way, but 2.5 would give 3.
TEST(NumberText, RoundsHalfToEven) {
  struct Case {
    double value;
    long long rounded;
  } cases[] = {
      {0.5, 0}, {1.5, 2}, {2.5, 2}, {3.5, 4}, {-0.5, 0}, {-1.5, -2}, {-2.5, -2},
      {2.4999, 2}, {2.5001, 3}, {-2.6, -3}, {7, 7}, {1e300, 9223372036854775807LL},
  };
  for (const Case& c : cases) EXPECT_EQ(roundHalfEven(c.value), c.rounded) << c.value;
  // The lower clamp stands apart from the table, which holds the upper one.
  EXPECT_EQ(roundHalfEven(-1e300), std::numeric_limits<long long>::min());
}

// The smallest long long is the case to keep: its magnitude, 9223372036854775808, does not fit the
// signed type, so negating it there would overflow.
TEST(NumberText, WrittenWithThePlaceOfTheSign) {
  struct Case {
    long long n;
    const char* asText;
    const char* shown;
  } cases[] = {
      {0, " 0", " 0 "},
      {12, " 12", " 12 "},
      {-3, "-3", "-3 "},
      {std::numeric_limits<long long>::max(), " 9223372036854775807", " 9223372036854775807 "},
      {std::numeric_limits<long long>::min(), "-9223372036854775808", "-9223372036854775808 "},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(numberAsText(c.n), c.asText);
    EXPECT_EQ(numberShown(c.n), c.shown);
  }
}

}  // namespace
}  // namespace wp
