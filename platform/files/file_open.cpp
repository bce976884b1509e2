#include "platform/files/file_open.h"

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
#include "platform/files/temporary_names.h"
#include "platform/files/trusted_path.h"

namespace wp::file_layer {

namespace {

// The lock file's opening, inside its step (see openLockFile).
int openLockIn(Sys s, const std::string& named, bool& created) {
  // The directories on the way are walked by the board's rules; the lock
  // file's own name is never followed.
  PathWalk walk = walkPath(s, parentOf(named));
  const std::string p = walk.throughLink ? walk.target + "/" + baseNameOf(named) : named;
  walk.target = p;
  for (int attempt = 0;; ++attempt) {
    int fd = s.open(p, O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0 && (errno == EACCES || errno == EPERM || errno == EROFS))
      fd = s.open(p, O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd >= 0) return fd;
    if (attempt == 10) fail(errno, "open", p);
    if (errno == ELOOP) {
      struct stat st{};
      const bool link = s.lstat(p, &st) == 0 && S_ISLNK(st.st_mode);
      if (link && s.unlink(p) != 0 && errno != ENOENT) fail(errno, "remove", p);
      continue;
    }
    if (errno != ENOENT) fail(errno, "open", p);
    checkOwnersRights(s, walk, nullptr, Want::Create);
    fd = s.open(p, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd >= 0) {
      created = true;
      return fd;
    }
    if (errno != EEXIST) fail(errno, "open", p);
  }
}

}  // namespace

int openFile(const SystemCalls& sys, const std::string& path, int flags) {
  return sys.step("open", path, [&](Sys s) {
    const PathWalk walk = walkPath(s, path);
    const std::string& target = walk.target;
    const int mode = flags & O_ACCMODE;
    const bool truncate = (flags & O_TRUNC) != 0;
    const int base = (flags & ~(O_CREAT | O_TRUNC)) | O_CLOEXEC | O_NOFOLLOW;
    const auto checked = [&](int fd) {
      Fd guard(fd);
      struct stat st{};
      if (s.fstat(fd, &st) != 0) fail(errno, "stat", path);
      if (mode != O_WRONLY) checkOwnersRights(s, walk, &st, Want::Read);
      if (mode != O_RDONLY) checkOwnersRights(s, walk, &st, Want::Write);
      if (truncate && S_ISREG(st.st_mode) && s.ftruncate(fd, 0) != 0) fail(errno, "truncate", path);
      return guard.release();
    };
    // Tell an existing file from one made here, which goes to the
    // directory's owner when root makes it.
    for (;;) {
      int fd = s.open(target, base);
      if (fd >= 0) return checked(fd);
      if (errno != ENOENT || !(flags & O_CREAT)) fail(errno, "open", path);
      checkOwnersRights(s, walk, nullptr, Want::Create);
      fd = s.open(target, base | O_CREAT | O_EXCL, 0666);
      if (fd >= 0) {
        giveToDirectoryOwner(sys, fd, target);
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

int openLockFile(const SystemCalls& sys, const std::string& p, bool& created) {
  return sys.step("open", p, [&](Sys s) { return openLockIn(s, p, created); });
}

}  // namespace wp::file_layer
