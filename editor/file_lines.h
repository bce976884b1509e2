#pragma once
// A file read line by line in chunks, through Files::Reader, so a file far
// larger than a screen is never held whole. Which bytes end a line is the
// caller's rule; the line end is never part of the line, and a last line
// without a line end is a line. Every failure leaves as DosError.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/files/files.h"

namespace wp {

enum class LineEnd {
  CrOrLf,  // CR LF, a CR alone or an LF alone ends a line
  Cr,      // a CR ends a line and an LF right after it belongs to it; any other LF is text
};

class FileLines {
 public:
  // `chunk`: the most one read takes.
  FileLines(LineEnd rule, std::size_t chunk) : rule_(rule), chunk_(chunk) {}

  // Opens `path` (it must exist) and reads from its start. The Files must
  // outlive the reading.
  void open(Files& files, std::string path);
  // True between open() and close().
  bool active() const { return active_; }
  // Closes the file but keeps the place: the next read opens it again.
  void suspend() { reader_.reset(); }
  void close();

  // True when no byte is left to read (reading on when needed). A file that
  // has grown shorter than it was when opened ends where it ends now.
  bool atEnd() { return !fill(); }
  // The next line; nothing at the end of the file.
  std::optional<std::string> next();

 private:
  // True when unread bytes are buffered (reading more when needed).
  bool fill();
  // The first byte at or after `from` that ends a line, or npos.
  std::size_t lineEndFrom(std::size_t from) const;

  LineEnd rule_;
  std::size_t chunk_;
  bool active_ = false;
  Files* files_ = nullptr;
  std::string path_;
  std::unique_ptr<Files::Reader> reader_;
  std::int64_t size_ = 0;
  std::int64_t offset_ = 0;  // of the byte after buf_
  std::string buf_;
  std::size_t pos_ = 0;
};

}  // namespace wp
