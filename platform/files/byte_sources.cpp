/*
 * Gives both kinds of input one reading contract: a count of bytes placed in the caller's buffer,
 * with 0 for the end.
 */
#include "platform/files/byte_sources.h"

#include <cerrno>
#include <cstring>

namespace wp {

FileSource::FileSource(Files& files, std::string_view path) : reader_(files.openReader(path, false)) {}

std::size_t FileSource::readSome(char* buf, std::size_t n) {
  if (at_ >= reader_->size()) return 0;
  const std::string piece = reader_->readAt(at_, n);
  if (piece.empty()) return 0;  // the file was cut short meanwhile
  std::memcpy(buf, piece.data(), piece.size());
  // Moves on by what came, not by n: 100 bytes got for 4096 asked take at_ from 0 to 100.
  at_ += static_cast<std::int64_t>(piece.size());
  return piece.size();
}

std::size_t DescriptorSource::readSome(char* buf, std::size_t n) {
  const SystemCalls sys{faults_};
  for (;;) {
    const ssize_t got = sys.step("read", "standard input", [&](Sys s) { return s.read(fd_, buf, n); });
    if (got >= 0) return static_cast<std::size_t>(got);
    // A signal interrupted the read before any byte came, so it is tried again.
    if (errno == EINTR) continue;
    const int e = errno;
    throw DosError(errorNumberFromErrno(e), std::string("standard input: ") + std::strerror(e));
  }
}

}  // namespace wp
