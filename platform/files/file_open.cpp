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
int openLockIn(const SystemCalls& sys, Sys s, const std::string& named, bool& created) {
  // The directories on the way are walked by the board's rules; the lock
  // file's own name is never followed.
  const PathWalk walk = walkToName(s, named);
  const int dir = walk.dirFd();
  const int flags = O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK;
  for (int attempt = 0;; ++attempt) {
    int fd = s.openat(dir, walk.name, O_RDWR | flags);
    if (fd < 0 && (errno == EACCES || errno == EPERM || errno == EROFS))
      fd = s.openat(dir, walk.name, O_RDONLY | flags);
    if (fd >= 0) {
      Fd guard(fd);
      struct stat st{};
      if (s.fstat(fd, &st) != 0) fail(errno, "stat", named);
      requireRegular(st, named);
      return guard.release();
    }
    if (attempt == 10) fail(errno, "open", named);
    if (errno == ELOOP) {
      struct stat st{};
      const bool link = s.fstatat(dir, walk.name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode);
      if (link && s.unlinkat(dir, walk.name, 0) != 0 && errno != ENOENT) fail(errno, "remove", named);
      continue;
    }
    if (errno != ENOENT) fail(errno, "open", named);
    checkOwnersRights(s, walk, nullptr, Want::Create);
    fd = s.openat(dir, walk.name, O_RDWR | O_CREAT | O_EXCL | flags, 0666);
    if (fd >= 0) {
      created = true;
      settleNewFile(sys, fd, walk.dir->st, named);
      return fd;
    }
    if (errno != EEXIST) fail(errno, "open", named);
  }
}

// A name that could not be opened without waiting (a FIFO without a writer
// opened for writing, a socket): refused by what it is.
void refuseWhatItIs(Sys s, const PathWalk& walk, const std::string& path) {
  struct stat st{};
  if (s.fstatat(walk.dirFd(), walk.name, &st, AT_SYMLINK_NOFOLLOW) == 0) requireRegular(st, path);
}

// Checks a board file just opened for `mode` (O_RDONLY, O_WRONLY, O_RDWR).
int checkedOpen(Sys s, Fd fd, const PathWalk& walk, int mode, bool truncate, const std::string& path,
                struct stat& st) {
  if (s.fstat(fd.fd, &st) != 0) fail(errno, "stat", path);
  requireRegular(st, path);
  if (mode != O_WRONLY) checkOwnersRights(s, walk, &st, Want::Read);
  if (mode != O_RDONLY) {
    // Root, whom the system never refuses, is refused a file without any
    // write bit: its owner made it read-only on purpose.
    if (Sys::effectiveUid() == 0 && (st.st_mode & 0222) == 0)
      throw DosError(err::kPermissionDenied, "read-only " + path);
    checkOwnersRights(s, walk, &st, Want::Write);
  }
  if (truncate && s.ftruncate(fd.fd, 0) != 0) fail(errno, "truncate", path);
  if (truncate) st.st_size = 0;
  return fd.release();
}

}  // namespace

int openFile(const SystemCalls& sys, const std::string& path, int flags) {
  struct stat st{};
  return openFile(sys, path, flags, st);
}

int openFile(const SystemCalls& sys, const std::string& path, int flags, struct stat& st) {
  return sys.step("open", path, [&](Sys s) {
    // The name is looked at by the open itself; a link there is followed
    // by the link rule and the open tried again where it leads.
    PathWalk walk = walkToName(s, path);
    int links = 0;
    sys.moment("walked", walk.target);
    const int mode = flags & O_ACCMODE;
    // Non-blocking until fstat says it is a regular file: a FIFO or a
    // device in the file set is refused, never waited on.
    const int base = (flags & ~(O_CREAT | O_TRUNC)) | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK;
    // Tell an existing file from one made here, which goes to the
    // directory's owner when root makes it.
    for (;;) {
      int fd = s.openat(walk.dirFd(), walk.name, base);
      if (fd >= 0) return checkedOpen(s, Fd(fd), walk, mode, (flags & O_TRUNC) != 0, path, st);
      if (errno == ELOOP && followLinkAtEnd(s, walk, links)) continue;
      if (errno == ENXIO || errno == EOPNOTSUPP) refuseWhatItIs(s, walk, path);
      if (errno != ENOENT || !(flags & O_CREAT)) fail(errno, "open", path);
      checkOwnersRights(s, walk, nullptr, Want::Create);
      fd = s.openat(walk.dirFd(), walk.name, base | O_CREAT | O_EXCL, 0666);
      if (fd >= 0) {
        Fd made(fd);
        settleNewFile(sys, fd, walk.dir->st, walk.target);
        if (s.fstat(fd, &st) != 0) fail(errno, "stat", path);
        return made.release();
      }
      if (errno != EEXIST) fail(errno, "open", path);
    }
  });
}

int createTemporary(Sys s, int dirFd, const std::string& path, mode_t mode, std::string& tmp,
                    std::string& tmpName) {
  static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  thread_local std::mt19937_64 random{std::random_device{}()};
  const std::string stem = baseNameOf(temporaryStemOf(path));
  for (int attempt = 0;; ++attempt) {
    tmpName = stem;
    for (int i = 0; i < 6; ++i) tmpName += kLetters[random() % (sizeof kLetters - 1)];
    tmp = parentOf(path) + "/" + tmpName;
    const int fd = s.openat(dirFd, tmpName, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
    if (fd >= 0) return fd;
    if (errno != EEXIST || attempt == 100) fail(errno, "create", path);
  }
}

int openLockFile(const SystemCalls& sys, const std::string& p, bool& created) {
  return sys.step("open", p, [&](Sys s) { return openLockIn(sys, s, p, created); });
}

}  // namespace wp::file_layer
