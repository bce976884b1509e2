/*
 * Cuts a file into lines while buffering one chunk at a time. next() takes text from buf_, and
 * fill() replaces buf_ from offset_ once pos_ has used it up. The size taken in open() bounds the
 * reading, so bytes appended later are not read.
 */
#include "editor/file_lines.h"

#include <algorithm>

#include "platform/text/text_lines.h"

namespace wp {

void FileLines::open(Files& files, std::string path) {
  close();
  files_ = &files;
  path_ = std::move(path);
  active_ = true;
  reader_ = files.openReader(path_, false);
  size_ = reader_->size();
}

void FileLines::close() {
  reader_.reset();
  active_ = false;
  offset_ = 0;
  size_ = 0;
  buf_.clear();
  pos_ = 0;
}

std::optional<std::string> FileLines::next() {
  std::string line;
  bool any = false;
  for (;;) {
    if (!fill()) {
      if (any) return line;
      return std::nullopt;
    }
    // Set only after a successful fill(), so a final "AB" without a line end is still returned,
    // while an empty file gives nothing.
    any = true;
    const std::size_t end = lineEndFrom(pos_);
    if (end == std::string::npos) {
      line.append(buf_, pos_);
      pos_ = buf_.size();
      continue;
    }
    // Copied before the fill() below, which may replace buf_: with chunk 3, "AB\r\n" arrives as
    // "AB\r" and then "\n", which is skipped.
    line.append(buf_, pos_, end - pos_);
    pos_ = end + 1;
    // An LF after a CR belongs to the same line end, in the next chunk too.
    if (buf_[end] == '\r' && fill() && buf_[pos_] == '\n') ++pos_;
    return line;
  }
}

bool FileLines::fill() {
  if (pos_ < buf_.size()) return true;
  if (offset_ >= size_) return false;
  if (!reader_) reader_ = files_->openReader(path_, false);
  buf_ = reader_->readAt(offset_, static_cast<std::size_t>(std::min<std::int64_t>(size_ - offset_, chunk_)));
  pos_ = 0;
  if (buf_.empty()) {
    offset_ = size_;  // shorter than it was: that is its end
    return false;
  }
  offset_ += static_cast<std::int64_t>(buf_.size());
  return true;
}

std::size_t FileLines::lineEndFrom(std::size_t from) const {
  if (rule_ == LineEnd::Cr) return buf_.find('\r', from);
  return findLineEnd(buf_, from);
}

}  // namespace wp
