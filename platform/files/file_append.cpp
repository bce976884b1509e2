/*
 * Appends bytes so that a failed append can be undone by cutting the file back to its earlier
 * size. The durable append builds on the unflushed one, which hands back both the open descriptor
 * and that size, as an undo needs the two together. The repair of a cut last line has to run
 * before the next append, which would otherwise continue the broken line.
 */
#include "platform/files/file_append.h"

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
#include "platform/files/file_open.h"
#include "platform/files/trusted_path.h"

namespace wp::file_layer {

void takeBack(const SystemCalls& sys, int fd, off_t sizeBefore, const std::string& p) {
  sys.bestEffort("truncate", p, "on a way out with an error of its own, which is the one reported",
                 [&](Sys s) { return s.ftruncate(fd, sizeBefore) == 0 ? s.fsync(fd) : -1; });
}

Fd appendUnflushed(const SystemCalls& sys, const std::string& p, std::string_view bytes, off_t& sizeBefore) {
  Fd fd(openFile(sys, p, O_WRONLY | O_APPEND | O_CREAT));
  // Taken before the first write. A file just made gives 0, so undoing a failed append leaves it
  // empty, not removed.
  sizeBefore = statFd(sys, fd.fd, p).st_size;
  try {
    writeAll(sys, fd.fd, bytes, p);
  } catch (...) {
    takeBack(sys, fd.fd, sizeBefore, p);
    throw;
  }
  return fd;
}

void dropCutLastLine(const SystemCalls& sys, const std::string& p) {
  struct stat st{};
  if (!sys.step("stat", p, [&](Sys s) { return statOnWay(s, p, st); }) || st.st_size == 0)
    return;  // missing: nothing to mend
  // The size is the opened file's own: the one mended.
  Fd fd(openFile(sys, p, O_RDWR, st));
  const off_t size = st.st_size;
  std::string tail;
  off_t keep = 0;
  for (off_t end = size; end > 0;) {
    // Reads windows of 4096 bytes from the end: a size of 10000 gives 5904 to 10000, then 1808 to
    // 5904, then 0 to 1808.
    const off_t from = std::max<off_t>(0, end - 4096);
    tail.resize(static_cast<std::size_t>(end - from));
    if (sys.step("read", p, [&](Sys s) { return s.pread(fd.fd, tail.data(), tail.size(), from); }) !=
        static_cast<ssize_t>(tail.size()))
      fail(errno, "read", p);
    if (end == size && tail.back() == '\n') return;  // whole lines: nothing to mend
    const std::size_t lf = tail.rfind('\n');
    if (lf != std::string::npos) {
      // A line feed at index 95 of the window from 5904 keeps 6000 bytes, itself included. With
      // none in the whole file, keep stays 0 and the file is emptied.
      keep = from + static_cast<off_t>(lf) + 1;
      break;
    }
    end = from;
  }
  if (sys.step("truncate", p, [&](Sys s) { return s.ftruncate(fd.fd, keep); }) != 0) fail(errno, "truncate", p);
}

void appendFlushed(const SystemCalls& sys, const std::string& p, std::string_view bytes) {
  off_t sizeBefore = 0;
  Fd fd = appendUnflushed(sys, p, bytes, sizeBefore);
  try {
    fsyncChecked(sys, fd.fd, p);
    closeChecked(sys, fd, p);
  } catch (...) {
    if (fd.fd >= 0) takeBack(sys, fd.fd, sizeBefore, p);
    throw;
  }
}

}  // namespace wp::file_layer
