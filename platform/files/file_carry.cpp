/*
 * Reads the bytes another writer added past a known size and appends them to the content that
 * replaces the file. The range reader and the full writer run inside a step their caller already
 * holds, so they take the Sys and start no step of their own. After a rename, the old inode's
 * descriptor and the offset in carriedTo tell what is still to be copied, and the descriptor is
 * dropped once that has been tried.
 */
#include "platform/files/file_carry.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/system/dos_error.h"
#include "platform/files/file_descriptors.h"

namespace wp::file_layer {

bool onlyGrew(const struct stat& now, const FileStamp& asRead) {
  // The modification time is left out, as growth changes it. Read at 100 bytes, the same inode at
  // 140 passes; at 100 or 60 it does not.
  return asRead.size >= 0 && static_cast<std::uint64_t>(now.st_dev) == asRead.device &&
         static_cast<std::uint64_t>(now.st_ino) == asRead.inode && now.st_size > asRead.size;
}

std::string readRange(Sys s, int fd, off_t from, off_t to, const std::string& path) {
  std::string out(static_cast<std::size_t>(to > from ? to - from : 0), '\0');
  std::size_t got = 0;
  while (got < out.size()) {
    const ssize_t n = s.pread(fd, out.data() + got, out.size() - got, from + static_cast<off_t>(got));
    if (n < 0) {
      if (errno == EINTR) continue;
      fail(errno, "read", path);
    }
    // The file ended before `to`; the resize below cuts off the zero bytes that were never filled.
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  out.resize(got);
  return out;
}

void writeAllIn(Sys s, int fd, std::string_view bytes, const std::string& path) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = s.write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      fail(errno, "write", path);
    }
    done += static_cast<std::size_t>(n);
  }
}

namespace {

// Writes all of `bytes` at the end of the open `fd` (O_APPEND) and flushes.
void appendAndFlush(Sys s, int fd, const std::string& bytes, const std::string& path) {
  writeAllIn(s, fd, bytes, path);
  if (s.fsync(fd) != 0) fail(errno, "fsync", path);
}

}  // namespace

void addToTemporary(Sys s, const Replacement& r, const std::string& bytes) {
  Fd fd(s.openat(r.dirFd(), r.tmpName, O_WRONLY | O_APPEND | O_CLOEXEC | O_NOFOLLOW));
  if (fd.fd < 0) fail(errno, "open", r.tmp);
  appendAndFlush(s, fd.fd, bytes, r.tmp);
}

namespace {

// What reached the old inode of `r` since its rename's look, appended to the
// new file when the name is still the new file.
void carryNow(Sys s, Replacement& r) {
  struct stat old{};
  // carriedTo is the offset already covered: at 500, an old inode of 530 bytes has 30 to carry,
  // and one of 500 has none.
  if (s.fstat(r.oldFd.fd, &old) != 0 || old.st_size <= r.carriedTo) return;
  const std::string late = readRange(s, r.oldFd.fd, r.carriedTo, old.st_size, r.target);
  Fd now(s.openat(r.dirFd(), r.name, O_WRONLY | O_APPEND | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
  struct stat st{};
  // The name may have been replaced again since the rename; another inode is not the file these
  // bytes belong to.
  if (now.fd < 0 || s.fstat(now.fd, &st) != 0 || st.st_ino != r.newInode) return;
  appendAndFlush(s, now.fd, late, r.target);
  // Moved on only after the flush, so a failed append never counts as carried.
  r.carriedTo = old.st_size;
}

}  // namespace

void carryLateAppends(const SystemCalls& sys, Replacement& r) {
  if (r.oldFd.fd < 0) return;
  sys.bestEffort("carry", r.target, "the replacement is done; only a late append of another writer is at stake",
                 [&](Sys s) {
                   try {
                     carryNow(s, r);
                   } catch (const DosError&) {
                     // Left where it is, as any append to the old inode was.
                   }
                   return 0;
                 });
  r.oldFd.drop();
}

}  // namespace wp::file_layer
