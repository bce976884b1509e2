/*
 * Reads board files in two ways: whole into one string, or piece by piece through a reader that
 * keeps the descriptor. The whole read opens the path, then hands descriptor and fstat to the
 * second function, which a caller holding an open file can also use directly. Both ways loop over
 * short reads, retry on EINTR, and turn a failed allocation into the out-of-string-space error.
 */
#include "platform/files/file_reading.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <new>
#include <optional>
#include <random>
#include <string>

#include "platform/system/dos_error.h"
#include "platform/files/file_descriptors.h"
#include "platform/files/file_open.h"

namespace wp::file_layer {

namespace {

// The most a file read whole may hold.
constexpr std::size_t kMaxWholeFile = std::size_t{1} << 30;

// Reads with pread at explicit offsets, so calls neither use nor move the descriptor's file
// position and may come in any order.
class FdReader : public FileReader {
 public:
  FdReader(const SystemCalls& sys, int fd, std::int64_t size, std::string path)
      : sys_(sys), fd_(fd), size_(size), path_(std::move(path)) {}

  std::int64_t size() const override { return size_; }

  std::string readAt(std::int64_t offset, std::size_t n) override {
    if (offset < 0) throw DosError(err::kIllegalFunctionCall, "negative offset " + path_);
    std::string out;
    try {
      // Never allocate beyond what the file can give.
      const std::int64_t left = std::max<std::int64_t>(0, size_ - offset);
      // With size_ 100, offset 90 and n 64 this gives 10 bytes; at offset 150 left is 0, so the
      // result is empty and nothing is read. Bytes appended after opening stay out of reach, as
      // size_ is fixed.
      out.resize(std::min<std::uint64_t>(n, static_cast<std::uint64_t>(left)));
    } catch (const std::bad_alloc&) {
      throw DosError(err::kOutOfStringSpace, "read " + path_);
    }
    std::size_t got = 0;
    while (got < out.size()) {
      const ssize_t r = sys_.step("read", path_, [&](Sys s) {
        return s.pread(fd_.fd, out.data() + got, out.size() - got,
                       static_cast<off_t>(offset + static_cast<std::int64_t>(got)));
      });
      if (r < 0) {
        if (errno == EINTR) continue;
        fail(errno, "read", path_);
      }
      // The file is now shorter than size_; the resize below drops the unfilled tail.
      if (r == 0) break;
      got += static_cast<std::size_t>(r);
    }
    out.resize(got);
    return out;
  }

 private:
  SystemCalls sys_;
  Fd fd_;
  std::int64_t size_;
  std::string path_;
};

}  // namespace

std::string readWhole(const SystemCalls& sys, const std::string& p, int flags, FileStamp* stamp) {
  struct stat st{};
  Fd fd(openFile(sys, p, O_RDONLY | flags, st));
  return readOpened(sys, fd, st, p, stamp);
}

std::string readOpened(const SystemCalls& sys, Fd& fd, const struct stat& st, const std::string& p,
                       FileStamp* stamp) {
  // Set before the size check, so the caller's stamp is filled even when the file is refused as
  // too large.
  if (stamp) *stamp = stampOf(st);
  if (static_cast<std::uint64_t>(st.st_size) > kMaxWholeFile)
    throw DosError(err::kOutOfStringSpace, "too large " + p);
  try {
    std::string data;
    // One byte more than the size, so a file read whole ends with one read
    // returning 0 rather than a second buffer.
    data.resize(static_cast<std::size_t>(st.st_size) + 1);
    std::size_t got = 0;
    for (;;) {
      if (got == data.size()) {  // the file grew while being read
        if (data.size() > kMaxWholeFile)
          throw DosError(err::kOutOfStringSpace, "too large " + p);
        // An st_size of 0 starts with 1 byte and grows to 2, 4, 8. The cap is one byte above the
        // limit, so a file of exactly kMaxWholeFile bytes still has room for the read that returns
        // 0.
        data.resize(std::min(data.size() * 2, kMaxWholeFile + 1));
      }
      const ssize_t n = sys.step("read", p, [&](Sys s) { return s.read(fd.fd, data.data() + got, data.size() - got); });
      if (n < 0) {
        if (errno == EINTR) continue;
        fail(errno, "read", p);
      }
      if (n == 0) break;
      got += static_cast<std::size_t>(n);
    }
    if (got > kMaxWholeFile) throw DosError(err::kOutOfStringSpace, "too large " + p);
    data.resize(got);
    // Grown or shrunk while read: the stamp is what was read, not the start.
    if (stamp && static_cast<std::int64_t>(got) != st.st_size) stamp->size = -2;
    return data;
  } catch (const std::bad_alloc&) {
    throw DosError(err::kOutOfStringSpace, "out of memory reading " + p);
  }
}

std::unique_ptr<FileReader> readerOn(const SystemCalls& sys, int fd, std::int64_t size, std::string path) {
  return std::make_unique<FdReader>(sys, fd, size, std::move(path));
}

}  // namespace wp::file_layer
