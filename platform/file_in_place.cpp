#include "platform/file_in_place.h"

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

#include "platform/dos_error.h"
#include "platform/file_carry.h"
#include "platform/file_descriptors.h"
#include "platform/file_open.h"
#include "platform/temporary_names.h"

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

}  // namespace

bool overwriteInPlace(const SystemCalls& sys, const std::string& target, std::string_view newContent,
                      bool* begun, const FileStamp* expect, bool carryAppends) {
  // A rewrite that checks what it overwrites reads what was appended too.
  Fd fd(openFile(sys, target, expect ? O_RDWR : O_WRONLY));
  sys.mark("allocate", target);
  std::string grown;
  off_t sizeAtLook = 0;
  // The look, the room and the first write are one step: nothing can come
  // between the look and the first changed byte.
  const bool same = sys.step("write", target, [&](Sys s) {
    if (expect) {
      struct stat st{};
      if (s.fstat(fd.fd, &st) != 0) fail(errno, "stat", target);
      if (stampOf(st) != *expect) {
        if (!carryAppends || !onlyGrew(st, *expect)) return false;
        grown = readRange(s, fd.fd, static_cast<off_t>(expect->size), st.st_size, target);
      }
      sizeAtLook = st.st_size;
    }
    reserveRoom(s, fd.fd, newContent.size() + grown.size(), target);
    return true;
  });
  if (!same) return false;
  const std::string withGrown = grown.empty() ? std::string() : std::string(newContent) + grown;
  const std::string_view content = grown.empty() ? newContent : std::string_view(withGrown);
  if (begun) *begun = true;
  std::size_t done = 0;
  while (done < content.size()) {
    const auto write = [&](Sys s) {
      return s.pwrite(fd.fd, content.data() + done, content.size() - done, static_cast<off_t>(done));
    };
    // Until a first byte is written, the writes belong to the step above;
    // each later one is a step of its own.
    const ssize_t n = done == 0 ? SystemCalls{}.step("write", target, write) : sys.step("write", target, write);
    if (n < 0) {
      if (errno == EINTR) continue;
      fail(errno, "write", target);
    }
    done += static_cast<std::size_t>(n);
  }
  const bool cut = sys.step("truncate", target, [&](Sys s) {
    off_t length = static_cast<off_t>(content.size());
    if (expect) length = keepLateAppends(s, fd.fd, length, sizeAtLook, target);
    return s.ftruncate(fd.fd, length) == 0;
  });
  if (!cut) fail(errno, "truncate", target);
  fsyncChecked(sys, fd.fd, target);
  closeChecked(sys, fd, target);
  return true;
}

void makeRestoreCopy(const SystemCalls& sys, Replacement& r) {
  const std::string copy = restoreNameOf(r.target);
  if (sys.step("rename", copy, [&](Sys s) { return s.rename(r.tmp, copy); }) != 0) fail(errno, "rename", copy);
  r.tmp = copy;
}

bool finishInPlace(const SystemCalls& sys, Replacement& r, std::string_view content,
                   const FileStamp* expect) {
  if (!overwriteInPlace(sys, r.target, content, &r.overwriteBegun, expect, r.carryAppends)) {
    dropTemporary(sys, r);
    return false;
  }
  if (sys.step("remove", r.tmp, [&](Sys s) { return s.unlink(r.tmp); }) != 0) fail(errno, "remove", r.tmp);
  r.tmpExists = false;
  return true;
}

}  // namespace wp::file_layer
