#include "sorter/sorted_lines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace wp {
namespace {

TEST(SortedLines, SortsInByteOrderWithCrLfOnEveryLine) {
  // Bytes above 127 sort after every ASCII byte (unsigned order), upper case
  // before lower case, and a line before the longer lines it begins.
  EXPECT_EQ(sortedCopy("b\n\xE9t\r\nB\rab\nabc\na"),
            "B\r\na\r\nab\r\nabc\r\nb\r\n\xE9t\r\n");
  EXPECT_EQ(sortedCopy(""), "");
  EXPECT_EQ(sortedCopy("\r\n"), "\r\n");  // an empty line stays a line
  // Lines of one key end up together, whatever stands between them before.
  EXPECT_EQ(sortedCopy("C~K1A Q~X O~2 \r\nC~K1 Q~Z \r\nC~K1A Q~W \r\n"),
            "C~K1 Q~Z \r\nC~K1A Q~W \r\nC~K1A Q~X O~2 \r\n");
}

TEST(SortedLines, DuplicateKeyEndsAtTheQOfTheFirstHomeBoardTag) {
  struct Case {
    const char* line;
    const char* key;  // nullptr: no key
  } cases[] = {
      {"C~N0CALL Q~N0HUB.#NOCAL.CA.USA.NA O~910101 ", "C~N0CALL Q"},
      {"C~N0CALLA Q~N0HUB.#NOCAL.CA.USA.NA ", "C~N0CALLA Q"},
      {"C~N0CALL Q~A Q~B ", "C~N0CALL Q"},
      {"Q~X", "Q"},
      {"C~N0CALL O~910101 N~JOE ", nullptr},
      {"C~N0CALL Q-X Q ~", nullptr},
      {"", nullptr},
  };
  for (const Case& c : cases) {
    const auto key = duplicateKey(c.line);
    if (c.key == nullptr) {
      EXPECT_FALSE(key.has_value()) << c.line;
    } else {
      ASSERT_TRUE(key.has_value()) << c.line;
      EXPECT_EQ(*key, c.key);
    }
  }
  EXPECT_NE(*duplicateKey("C~N0CALL Q~X "), *duplicateKey("C~N0CALLA Q~X "));
}

}  // namespace
}  // namespace wp
