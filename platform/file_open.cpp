#include "platform/file_open.h"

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
#include "platform/temporary_names.h"

namespace wp::file_layer {

int openFile(const SystemCalls& sys, const std::string& path, int flags) {
  return sys.step("open", path, [&](Sys s) {
    if (!(flags & O_CREAT)) {
      const int fd = s.open(path, flags | O_CLOEXEC);
      if (fd < 0) fail(errno, "open", path);
      return fd;
    }
    // Tell an existing file from one made here, which goes to the
    // directory's owner when root makes it.
    for (;;) {
      int fd = s.open(path, (flags & ~O_CREAT) | O_CLOEXEC);
      if (fd >= 0) return fd;
      if (errno != ENOENT) fail(errno, "open", path);
      fd = s.open(path, flags | O_EXCL | O_CLOEXEC, 0666);
      if (fd >= 0) {
        giveToDirectoryOwner(sys, fd, path);
        return fd;
      }
      if (errno != EEXIST) fail(errno, "open", path);
    }
  });
}

int createTemporary(Sys s, const std::string& path, mode_t mode, std::string& tmp) {
  static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  thread_local std::mt19937_64 random{std::random_device{}()};
  const std::string stem = temporaryStemOf(path);
  for (int attempt = 0;; ++attempt) {
    tmp = stem;
    for (int i = 0; i < 6; ++i) tmp += kLetters[random() % (sizeof kLetters - 1)];
    const int fd = s.open(tmp, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd >= 0) return fd;
    if (errno != EEXIST || attempt == 100) fail(errno, "create", path);
  }
}

int openLockFile(const SystemCalls& sys, const std::string& p) {
  return sys.step("open", p, [&](Sys s) {
    int fd = s.open(p, O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0 && (errno == EACCES || errno == EPERM || errno == EROFS)) {
      // flock needs no write access to a lock file that exists; one that
      // cannot be made is refused as its creation was.
      const int refused = errno;
      fd = s.open(p, O_RDONLY | O_CLOEXEC);
      if (fd < 0) fail(errno == ENOENT ? refused : errno, "open", p);
    }
    if (fd < 0) fail(errno, "open", p);
    return fd;
  });
}

}  // namespace wp::file_layer
