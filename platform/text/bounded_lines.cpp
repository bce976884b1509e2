#include "platform/text/bounded_lines.h"

#include <algorithm>

namespace wp {

namespace {
constexpr std::size_t kPiece = 64 * 1024;
}

BoundedLines::BoundedLines(ByteSource& source, std::size_t bound) : source_(source), bound_(bound) {}

// More bytes at the end of the buffer (what was given out is dropped
// first, so the buffer never holds more than a piece and a bounded line).
bool BoundedLines::fill() {
  if (ended_) return false;
  buffer_.erase(0, at_);
  at_ = 0;
  const std::size_t had = buffer_.size();
  buffer_.resize(had + kPiece);
  const std::size_t got = source_.readSome(buffer_.data() + had, kPiece);
  buffer_.resize(had + got);
  if (got == 0) ended_ = true;
  return got > 0;
}

bool BoundedLines::next(InputLine& line) {
  line.text.clear();
  line.tooLong = false;
  std::size_t held = 0;  // bytes of this line seen so far
  for (;;) {
    if (at_ == buffer_.size() && !fill()) {
      // The end: a last line without a line end, or nothing more.
      if (held == 0) return false;
      line.number = ++number_;
      return true;
    }
    if (afterCr_) {
      afterCr_ = false;
      if (buffer_[at_] == '\n') ++at_;
      continue;
    }
    const std::size_t end = buffer_.find_first_of("\r\n", at_);
    const std::size_t stop = end == std::string::npos ? buffer_.size() : end;
    const std::size_t n = stop - at_;
    // Past the bound only the first bound bytes stay (so a caller can
    // still tell what kind of line it was); the rest is dropped unseen.
    if (held < bound_) line.text.append(buffer_, at_, std::min(n, bound_ - held));
    held += n;
    if (held > bound_) line.tooLong = true;
    at_ = stop;
    if (end == std::string::npos) continue;
    afterCr_ = buffer_[end] == '\r';
    ++at_;
    line.number = ++number_;
    return true;
  }
}

}  // namespace wp
