#pragma once
// A text read as a stream, one line at a time, never held whole: for the
// inputs that come from outside the board (a partner's message, a query
// message), whatever their size.
//
// A line ends at CR LF, at a lone LF or at a lone CR (board messages often
// end their lines with CR alone); text after the last line end is a last
// line of its own. A line longer than the bound is not held: its first
// bytes are dropped as they come, and it is given as a line marked too
// long, without its text, so that a caller can refuse it by its number.
// NUL bytes are text like any other.

#include <cstddef>
#include <string>

namespace wp {

// Where the bytes come from: up to n bytes into buf, 0 at the end.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  virtual std::size_t readSome(char* buf, std::size_t n) = 0;
};

inline constexpr std::size_t kInputLineBound = 4096;

struct InputLine {
  std::string text;         // without its line end; its first bytes when tooLong
  std::size_t number = 0;   // counted from 1
  bool tooLong = false;     // longer than the bound: its text was dropped
};

class BoundedLines {
 public:
  explicit BoundedLines(ByteSource& source, std::size_t bound = kInputLineBound);
  // The next line; false at the end of the input.
  bool next(InputLine& line);

 private:
  bool fill();

  ByteSource& source_;
  std::size_t bound_;
  std::string buffer_;   // bytes read and not yet given out
  std::size_t at_ = 0;   // the start of what is left in buffer_
  bool ended_ = false;   // the source said it has no more
  bool afterCr_ = false; // the last line ended at a CR: an LF now belongs to it
  std::size_t number_ = 0;
};

}  // namespace wp
