/*
 * Turns raw system calls into checked ones that throw a DosError naming the operation and the
 * path, and gives the layer its path splitting, file stamps and write permission checks. Failures
 * whose result matters go through one function, which picks the error number; ownership and mode
 * changes on new files are best effort and do not. Functions taking a SystemCalls make steps of
 * their own, while those taking a Sys run inside their caller's step.
 */
#include "platform/files/file_descriptors.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <climits>
#include <new>
#include <optional>
#include <random>
#include <string>

#include "platform/system/dos_error.h"
#include "platform/files/trusted_path.h"

namespace wp::file_layer {

// Gives "a" for "a/b", "/" for "/b" and "." for a bare "b", so the result can be opened as a
// directory in each case.
std::string parentOf(const std::string& path) {
  const auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// A path ending in a slash gives an empty name.
std::string baseNameOf(const std::string& path) {
  const auto slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool isDirectory(const std::string& path) {
  struct stat st{};
  bool dir = false;
  // A stat that fails for whatever reason counts as no directory; the lambda returns 0 because
  // that is an answer here, not an error.
  SystemCalls{}.bestEffort("stat", path, "only tells two errors apart", [&](Sys s) {
    dir = s.stat(path, &st) == 0 && S_ISDIR(st.st_mode);
    return 0;
  });
  return dir;
}

[[noreturn]] void fail(int e, std::string_view what, const std::string& path) {
  int number = errorNumberFromErrno(e);
  // The stat made here can overwrite errno, so the message below is built from `e`, which callers
  // pass in before that happens.
  if (e == ENOENT && !isDirectory(parentOf(path))) number = err::kPathNotFound;
  throw DosError(number, std::string(what) + " " + path + ": " + std::strerror(e));
}

void giveToDirectoryOwner(const SystemCalls& sys, int fd, const std::string& path) {
  struct stat dirSt{};
  bool known = false;
  sys.bestEffort("stat", path, "without the directory's stat the new file stays as made",
                 [&](Sys s) { return (known = s.stat(parentOf(path), &dirSt) == 0) ? 0 : -1; });
  if (known) settleNewFile(sys, fd, dirSt, path);
}

void settleNewFile(const SystemCalls& sys, int fd, const struct stat& dir, const std::string& path) {
  if ((dir.st_mode & S_IWGRP) != 0) {
    sys.bestEffort("chmod", path, "the file is made; only the group's later rewrite of it is at stake", [&](Sys s) {
      struct stat st{};
      if (s.fstat(fd, &st) != 0) return -1;
      // Only adds bits: 0600 and 0640 both become 0660, while 0664 stays as it is and needs no
      // fchmod.
      const mode_t wanted = (st.st_mode & 07777) | S_IRGRP | S_IWGRP;
      return wanted == (st.st_mode & 07777) ? 0 : s.fchmod(fd, wanted);
    });
  }
  // Giving a file to another user takes root, so other users stop here with just the mode settled.
  if (Sys::effectiveUid() != 0) return;
  sys.bestEffort("chown", path, "a file root cannot give away stays root's, as made", [&](Sys s) {
    struct stat st{};
    if (s.fstat(fd, &st) != 0) return 0;
    if (dir.st_uid == st.st_uid && dir.st_gid == st.st_gid) return 0;
    return s.fchown(fd, dir.st_uid, dir.st_gid);
  });
}

void writeAll(const SystemCalls& sys, int fd, std::string_view bytes, const std::string& path) {
  std::size_t done = 0;
  // A write may take fewer bytes than asked: if 4 of 10 go out, the next call starts at byte 4
  // with 6 left. Empty input makes no call at all.
  while (done < bytes.size()) {
    const ssize_t n =
        sys.step("write", path, [&](Sys s) { return s.write(fd, bytes.data() + done, bytes.size() - done); });
    if (n < 0) {
      if (errno == EINTR) continue;
      fail(errno, "write", path);
    }
    done += static_cast<std::size_t>(n);
  }
}

void closeChecked(const SystemCalls& sys, Fd& fd, const std::string& path) {
  // Released before the close, so the destructor cannot close the same number again after a
  // failure, when it may already belong to another file.
  if (sys.step("close", path, [&](Sys s) { return s.close(fd.release()); }) != 0) fail(errno, "close", path);
}

void fsyncChecked(const SystemCalls& sys, int fd, const std::string& path) {
  if (sys.step("fsync", path, [&](Sys s) { return s.fsync(fd); }) != 0) fail(errno, "fsync", path);
}

void fsyncDirectory(const SystemCalls& sys, const std::string& dir) {
  sys.step("fsync", dir, [&](Sys s) {
    Fd dfd(s.open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dfd.fd < 0) fail(errno, "open", dir);
    if (s.fsync(dfd.fd) != 0 && errno != EINVAL) fail(errno, "fsync", dir);
  });
}

void fsyncDirectory(const SystemCalls& sys, int dirFd, const std::string& dir) {
  sys.step("fsync", dir, [&](Sys s) {
    // A descriptor opened with O_PATH cannot be flushed, so the directory is opened again through
    // it; "." stays the held directory even if its path has since been renamed.
    Fd dfd(s.openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dfd.fd < 0) fail(errno, "open", dir);
    if (s.fsync(dfd.fd) != 0 && errno != EINVAL) fail(errno, "fsync", dir);
  });
}

struct stat statFd(const SystemCalls& sys, int fd, const std::string& path) {
  struct stat st{};
  if (sys.step("stat", path, [&](Sys s) { return s.fstat(fd, &st); }) != 0) fail(errno, "stat", path);
  // fstat succeeds on a directory too, so it is refused here, before a caller uses its size as a
  // file's.
  if (S_ISDIR(st.st_mode)) throw DosError(err::kPathFileAccessError, "directory " + path);
  return st;
}

FileStamp stampOf(const struct stat& st) {
  FileStamp s;
  s.device = static_cast<std::uint64_t>(st.st_dev);
  s.inode = static_cast<std::uint64_t>(st.st_ino);
  s.size = static_cast<std::int64_t>(st.st_size);
  // Seconds and nanoseconds in one number: 2 s and 5 ns give 2000000005, so two changes within one
  // second can still differ.
  s.mtimeNs = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  return s;
}

FileStamp stampNow(Sys s, const std::string& target) {
  struct stat st{};
  if (s.stat(target, &st) != 0) {
    if (errno == ENOENT) return FileStamp{};
    fail(errno, "stat", target);
  }
  return stampOf(st);
}

FileStamp stampNow(Sys s, int dirFd, const std::string& name, const std::string& target) {
  struct stat st{};
  // A symbolic link put in the file's place is stamped as the link itself, not as what it points
  // to, so it does not pass for the file that was read.
  if (s.fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno == ENOENT) return FileStamp{};
    fail(errno, "stat", target);
  }
  return stampOf(st);
}

bool mayWrite(Sys s, int dirFd, const std::string& name, const struct stat& st) {
  // For root, 0444 is refused and 0644 accepted; whose write bit it is does not matter.
  if (Sys::effectiveUid() == 0) return (st.st_mode & 0222) != 0;
  // AT_EACCESS asks for the effective user, the one a write is checked against; without it the
  // real user would be tested.
  if (s.faccessat(dirFd, name, W_OK, AT_EACCESS) == 0) return true;
  // Only these two mean "no"; another errno says the check itself failed and is thrown.
  if (errno == EACCES || errno == EPERM) return false;
  fail(errno, "access", name);
}

void checkWritable(const SystemCalls& sys, const std::string& p) {
  sys.step("stat", p, [&](Sys s) {
    struct stat st{};
    PathWalk walk;
    // A missing file has nothing to refuse, so the check passes.
    if (!statOnWay(s, p, st, &walk)) return;
    if (S_ISDIR(st.st_mode)) throw DosError(err::kPathFileAccessError, "directory " + p);
    // Tested through the directory and name the walk ended at, so the answer is about the file
    // just looked at and not a second lookup of the whole path.
    if (!mayWrite(s, walk.dirFd(), walk.name, st)) throw DosError(err::kPermissionDenied, "read-only " + p);
  });
}

}  // namespace wp::file_layer
