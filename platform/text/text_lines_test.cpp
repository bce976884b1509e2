#include "platform/text/text_lines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace wp {
namespace {

TEST(TextLines, SplitsAtEveryKindOfLineEnd) {
  struct Case {
    std::string text;
    std::vector<std::string> lines;
  } cases[] = {
      {"", {}},
      {"A\r\nB\r\n", {"A", "B"}},
      {"A\nB\n", {"A", "B"}},
      {"A\rB\r", {"A", "B"}},
      {"A\r\nB", {"A", "B"}},                  // last line without a line end
      {"A\n\r\nB\r\r\n", {"A", "", "B", ""}},  // empty lines are lines
      {"\n", {""}},
      {"A\n\rB", {"A", "", "B"}},  // LF CR is two line ends
  };
  for (const Case& c : cases) {
    const auto got = splitLines(c.text);
    EXPECT_EQ(std::vector<std::string>(got.begin(), got.end()), c.lines) << c.text;
  }
}

TEST(TextLines, FindsTheNextLineEndOfEitherKind) {
  const struct {
    std::string text;
    std::size_t from, at;
  } cases[] = {
      {"", 0, std::string_view::npos},       {"AB", 0, std::string_view::npos},
      {"AB\r\nC", 0, 2},                     {"AB\nC", 0, 2},
      {"AB\rC\n", 3, 4},                     {"AB\r\n", 3, 3},
      {"AB", 5, std::string_view::npos},
  };
  for (const auto& c : cases) EXPECT_EQ(findLineEnd(c.text, c.from), c.at) << c.text << " from " << c.from;
}

// The LF rule: a CR ends no line, one before the LF is dropped.
TEST(TextLines, LfLinesKeepALoneCrAndDropTheOneBeforeTheLf) {
  struct Case {
    std::string text;
    std::vector<std::string> lines;
  } cases[] = {
      {"", {}},
      {"A\r\nB\r\n", {"A", "B"}},
      {"A\nB", {"A", "B"}},
      {"A\rB\r\n", {"A\rB"}},
      {"A\r\r\n", {"A\r"}},  // one CR belongs to the line end
      {"\n\n", {"", ""}},
      {"A\r", {"A"}},        // a last line without its LF
  };
  for (const Case& c : cases) {
    std::vector<std::string> got;
    for (std::string_view rest = c.text; !rest.empty();) got.emplace_back(withoutTrailingCr(nextLfLine(rest)));
    EXPECT_EQ(got, c.lines) << c.text;
  }
  std::string_view rest = "A\r\nB";
  EXPECT_EQ(nextLfLine(rest), "A\r");
  EXPECT_EQ(rest, "B");
}

}  // namespace
}  // namespace wp
