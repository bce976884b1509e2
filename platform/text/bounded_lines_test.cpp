/*
 * Runs short texts through BoundedLines from a source that hands out small pieces, and compares
 * the numbered lines that come back, so that line ends, the bound and the end of input are tried
 * at many split points.
 */
#include "platform/text/bounded_lines.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace wp {
namespace {

// A text given out a few bytes at a time, so that line ends fall across
// the pieces the reader asks for.
class PiecesSource : public ByteSource {
 public:
  PiecesSource(std::string text, std::size_t piece) : text_(std::move(text)), piece_(piece) {}
  std::size_t readSome(char* buf, std::size_t n) override {
    // Once the text is used up this is 0, which the reader takes as the end of the input.
    const std::size_t k = std::min({n, piece_, text_.size() - at_});
    std::memcpy(buf, text_.data() + at_, k);
    at_ += k;
    return k;
  }

 private:
  std::string text_;
  std::size_t piece_;
  std::size_t at_ = 0;
};

// Each line becomes one string: its number, then "!" if it was too long or ":" if not, then the
// text kept.
std::vector<std::string> linesOf(const std::string& text, std::size_t piece, std::size_t bound = 8) {
  PiecesSource source(text, piece);
  BoundedLines lines(source, bound);
  std::vector<std::string> out;
  for (InputLine l; lines.next(l);) out.push_back(std::to_string(l.number) + (l.tooLong ? "!" : ":") + l.text);
  return out;
}

TEST(BoundedLines, EveryLineEndAndTheBoundWhereverThePiecesEnd) {
  struct Case {
    std::string text;
    std::vector<std::string> lines;
  } cases[] = {
      {"", {}},
      {"A\r\nB\r\n", {"1:A", "2:B"}},
      {"A\nB", {"1:A", "2:B"}},
      {"A\rB\r", {"1:A", "2:B"}},
      {"A\r\rB", {"1:A", "2:", "3:B"}},
      {"A\n\rB", {"1:A", "2:", "3:B"}},
      {std::string("A\0B\n", 4), {std::string("1:A\0B", 5)}},
      {"12345678\n", {"1:12345678"}},              // exactly the bound
      {"123456789\nX\n", {"1!12345678", "2:X"}},  // one past: its first bytes kept
      {std::string(100000, 'Z') + "\r\nOK", {"1!ZZZZZZZZ", "2:OK"}},
  };
  for (const Case& c : cases) {
    // With pieces of 1 a CR and its LF arrive in separate reads, yet must still end one line.
    for (std::size_t piece : {1u, 2u, 3u, 7u, 4096u}) {
      SCOPED_TRACE("piece " + std::to_string(piece) + ": " + c.text.substr(0, 20));
      EXPECT_EQ(linesOf(c.text, piece), c.lines);
    }
  }
}

}  // namespace
}  // namespace wp
