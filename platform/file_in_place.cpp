/*
 * Replaces content by writing into the existing file, so its inode and its other links stay.
 * makeRestoreCopy first puts the full new content under the restore name; once the caller has
 * flushed the directory, finishInPlace overwrites the target and then removes that copy.
 */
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
#include "platform/file_descriptors.h"
#include "platform/file_open.h"
#include "platform/temporary_names.h"

namespace wp::file_layer {

bool overwriteInPlace(const SystemCalls& sys, const std::string& target, std::string_view content,
                      bool* begun, const FileStamp* expect) {
  // No O_TRUNC here: the old bytes must survive until the stamp has been compared.
  Fd fd(openFile(sys, target, O_WRONLY));
  sys.mark("allocate", target);
  // The look, the room and the first write are one step: nothing can come
  // between the look and the first changed byte.
  const bool same = sys.step("write", target, [&](Sys s) {
    if (expect) {
      struct stat st{};
      if (s.fstat(fd.fd, &st) != 0) fail(errno, "stat", target);
      if (stampOf(st) != *expect) return false;
    }
    if (content.size() > 0) {
      const int e = s.posixFallocate(fd.fd, 0, static_cast<off_t>(content.size()));
      // With these two codes the writes go ahead without reserved room, so a full disk may then
      // show only midway.
      if (e != 0 && e != EOPNOTSUPP && e != EINVAL) fail(e, "allocate", target);
    }
    return true;
  });
  if (!same) return false;
  // Set before the first pwrite, so a failure in any write already counts as begun.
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
    // A short write resumes where it stopped: of 10000 bytes with 4096 taken, 5904 go to offset
    // 4096.
    done += static_cast<std::size_t>(n);
  }
  // Cuts the old tail: 300 bytes written over 500 would otherwise leave 200 old ones.
  if (sys.step("truncate", target, [&](Sys s) { return s.ftruncate(fd.fd, static_cast<off_t>(content.size())); }) != 0)
    fail(errno, "truncate", target);
  fsyncChecked(sys, fd.fd, target);
  closeChecked(sys, fd, target);
  return true;
}

void makeRestoreCopy(const SystemCalls& sys, Replacement& r) {
  const std::string copy = restoreNameOf(r.target);
  if (sys.step("rename", copy, [&](Sys s) { return s.rename(r.tmp, copy); }) != 0) fail(errno, "rename", copy);
  // Later removals go by r.tmp, so it must follow the rename.
  r.tmp = copy;
}

bool finishInPlace(const SystemCalls& sys, Replacement& r, std::string_view content,
                   const FileStamp* expect) {
  if (!overwriteInPlace(sys, r.target, content, &r.overwriteBegun, expect)) {
    dropTemporary(sys, r);
    return false;
  }
  // The target is already flushed and closed here; removing the copy sooner could lose both
  // versions in a crash.
  if (sys.step("remove", r.tmp, [&](Sys s) { return s.unlink(r.tmp); }) != 0) fail(errno, "remove", r.tmp);
  r.tmpExists = false;
  return true;
}

}  // namespace wp::file_layer
