#include "platform/files/file_in_place.h"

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
#include "platform/files/file_carry.h"
#include "platform/files/file_descriptors.h"
#include "platform/files/file_open.h"
#include "platform/files/temporary_names.h"

namespace wp::file_layer {

namespace {

// Takes the room for `size` bytes without changing the file's size, so a
// full disk fails before the file is touched and no reader ever sees zeros
// beyond its end. Where the file system cannot, nothing is taken: the
// writes then find the room themselves.
void reserveRoom(Sys s, int fd, std::size_t size, const std::string& target) {
  if (size == 0) return;
  if (s.fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(size)) == 0) return;
  if (errno != EOPNOTSUPP && errno != ENOSYS && errno != EINVAL) fail(errno, "allocate", target);
}

// Just before the cut: what a writer without the lock appended while the
// file was overwritten stands beyond both the old end and the new content;
// it is moved down to follow the new content. Returns the length to cut to.
off_t keepLateAppends(Sys s, int fd, off_t length, off_t sizeAtLook, const std::string& target) {
  struct stat st{};
  if (s.fstat(fd, &st) != 0) fail(errno, "stat", target);
  const off_t end = std::max(length, sizeAtLook);
  if (st.st_size <= end) return length;
  const std::string late = readRange(s, fd, end, st.st_size, target);
  std::size_t done = 0;
  while (done < late.size()) {
    const ssize_t n = s.pwrite(fd, late.data() + done, late.size() - done, length + static_cast<off_t>(done));
    if (n < 0) {
      if (errno == EINTR) continue;
      fail(errno, "write", target);
    }
    done += static_cast<std::size_t>(n);
  }
  return length + static_cast<off_t>(late.size());
}

// Writes content[from, to) at its place. The first write belongs to the
// step before it (the look), unless `ownStep`; each later one is a step of
// its own.
void writeRange(const SystemCalls& sys, int fd, std::string_view content, std::size_t from, std::size_t to,
                const std::string& target, bool ownStep = false, off_t at = 0) {
  std::size_t done = from;
  while (done < to) {
    const auto write = [&](Sys s) {
      return s.pwrite(fd, content.data() + done, to - done, at + static_cast<off_t>(done));
    };
    const ssize_t n = done == from && !ownStep ? SystemCalls{}.step("write", target, write)
                                                : sys.step("write", target, write);
    if (n < 0) {
      if (errno == EINTR) continue;
      fail(errno, "write", target);
    }
    done += static_cast<std::size_t>(n);
  }
}

// Appends `tail` (the new content beyond the old end, `oldEnd`) through
// `appendFd`. When another writer appended bytes between the look and this
// write, they stand between the old end and the tail: they are moved to
// follow it, so the file reads the new content, then theirs.
void appendTail(const SystemCalls& sys, int fd, int appendFd, std::string_view tail, off_t oldEnd,
                const std::string& target) {
  off_t end = 0;
  SystemCalls{}.step("write", target, [&](Sys s) {
    writeAllIn(s, appendFd, tail, target);
    end = s.lseek(appendFd, 0, SEEK_CUR);
    if (end < 0) fail(errno, "write", target);
  });
  const off_t landed = end - static_cast<off_t>(tail.size());
  if (landed <= oldEnd) return;
  const std::string theirs = sys.step("read", target, [&](Sys s) { return readRange(s, fd, oldEnd, landed, target); });
  std::string moved(tail);
  moved += theirs;
  writeRange(sys, fd, moved, 0, moved.size(), target, true, oldEnd);
}

// Writes the new content over the file, setting `begun` once an old byte
// is about to change. `sizeAtLook` is the file's size at the look, or -1
// for a rewrite that looked at nothing (the recovery's).
void writeNewContent(const SystemCalls& sys, int fd, int tailFd, std::string_view content, off_t sizeAtLook,
                     bool* begun, const std::string& target) {
  const std::size_t oldEnd = sizeAtLook >= 0 ? std::min(content.size(), static_cast<std::size_t>(sizeAtLook)) : 0;
  if (sizeAtLook >= 0 && oldEnd < content.size()) {
    // What goes beyond the old end is written first, at once after the
    // look: it takes the room itself (a full disk fails there, and the part
    // written is cut off again: the file's bytes are as they were), and
    // from then on what a writer without the lock appends lands beyond the
    // new content, where it is kept, never under bytes still to be written.
    try {
      appendTail(sys, fd, tailFd, content.substr(oldEnd), sizeAtLook, target);
    } catch (const DosError&) {
      sys.bestEffort("truncate", target, "on a way out with the write's own error, which is the one reported",
                     [&](Sys s) { return s.ftruncate(fd, sizeAtLook); });
      throw;
    }
    if (begun) *begun = true;
    if (oldEnd > 0) writeRange(sys, fd, content, 0, oldEnd, target, true);
  } else {
    if (begun) *begun = true;
    writeRange(sys, fd, content, 0, content.size(), target);
  }
}

}  // namespace

bool overwriteInPlace(const SystemCalls& sys, const std::string& target, std::string_view newContent,
                      bool* begun, const FileStamp* expect, bool carryAppends) {
  // A rewrite that checks what it overwrites reads what was appended too.
  Fd fd(openFile(sys, target, expect ? O_RDWR : O_WRONLY));
  // The part beyond the old end goes through a descriptor of its own that
  // appends, so it lands after whatever another writer appended just
  // before it (appendTail).
  Fd tailFd;
  if (expect) tailFd = Fd(openFile(sys, target, O_WRONLY | O_APPEND));
  sys.mark("allocate", target);
  std::string grown;
  off_t sizeAtLook = 0;
  // The look and the first write are one step: nothing can come between
  // the look and the first changed byte.
  const bool same = sys.step("write", target, [&](Sys s) {
    if (!expect) {
      reserveRoom(s, fd.fd, newContent.size(), target);
      return true;
    }
    struct stat st{};
    if (s.fstat(fd.fd, &st) != 0) fail(errno, "stat", target);
    if (stampOf(st) != *expect) {
      if (!carryAppends || !onlyGrew(st, *expect)) return false;
      grown = readRange(s, fd.fd, static_cast<off_t>(expect->size), st.st_size, target);
    }
    sizeAtLook = st.st_size;
    return true;
  });
  if (!same) return false;
  const std::string withGrown = grown.empty() ? std::string() : std::string(newContent) + grown;
  const std::string_view content = grown.empty() ? newContent : std::string_view(withGrown);
  writeNewContent(sys, fd.fd, tailFd.fd, content, expect ? sizeAtLook : -1, begun, target);
  const bool cut = sys.step("truncate", target, [&](Sys s) {
    const off_t length = static_cast<off_t>(content.size());
    if (!expect) return s.ftruncate(fd.fd, length) == 0;
    // Grown or as long: nothing of the old content lies beyond the new one,
    // and what lies there was appended by another writer.
    if (length >= sizeAtLook) return true;
    return s.ftruncate(fd.fd, keepLateAppends(s, fd.fd, length, sizeAtLook, target)) == 0;
  });
  if (!cut) fail(errno, "truncate", target);
  fsyncChecked(sys, fd.fd, target);
  closeChecked(sys, fd, target);
  return true;
}

void makeRestoreCopy(const SystemCalls& sys, Replacement& r) {
  const std::string copy = restoreNameOf(r.target);
  const std::string copyName = baseNameOf(copy);
  if (sys.step("rename", copy, [&](Sys s) { return s.renameat(r.dirFd(), r.tmpName, r.dirFd(), copyName); }) != 0)
    fail(errno, "rename", copy);
  r.tmp = copy;
  r.tmpName = copyName;
}

bool finishInPlace(const SystemCalls& sys, Replacement& r, std::string_view content,
                   const FileStamp* expect) {
  if (!overwriteInPlace(sys, r.target, content, &r.overwriteBegun, expect, r.carryAppends)) {
    dropTemporary(sys, r);
    return false;
  }
  if (sys.step("remove", r.tmp, [&](Sys s) { return s.unlinkat(r.dirFd(), r.tmpName, 0); }) != 0)
    fail(errno, "remove", r.tmp);
  r.tmpExists = false;
  return true;
}

}  // namespace wp::file_layer
