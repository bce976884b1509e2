#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <exception>
#include <chrono>
#include <climits>
#include <new>
#include <optional>
#include <random>
#include <set>
#include <thread>

#include "platform/board_rights.h"
#include "platform/dos_error.h"
#include "platform/dos_path.h"
#include "platform/system_calls.h"

namespace wp {

namespace {

// The most a file read whole may hold.
constexpr std::size_t kMaxWholeFile = std::size_t{1} << 30;

// A descriptor closed when it goes (reading paths, and cleanup after a
// failure; the writing paths close explicitly to see the error).
struct Fd {
  int fd = -1;
  Fd() = default;
  explicit Fd(int f) : fd(f) {}
  Fd(Fd&& other) noexcept : fd(other.release()) {}
  Fd& operator=(Fd&& other) noexcept {
    if (this != &other) {
      drop();
      fd = other.release();
    }
    return *this;
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { drop(); }
  // Closes a descriptor still open on a way out (a read, or a failed write);
  // a write that succeeds closes it with closeChecked() to see the error.
  void drop() {
    if (fd < 0) return;
    SystemCalls{}.bestEffort("close", "", "nothing written through it is still to be checked",
                             [&](Sys s) { return s.close(release()); });
  }
  int release() {
    int f = fd;
    fd = -1;
    return f;
  }
};

std::string parentOf(const std::string& path) {
  const auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string baseNameOf(const std::string& path) {
  const auto slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The stretch of a write that a terminal signal must not cut: from the
// temporary file's creation to its rename (so a signal never leaves a
// temporary file behind) and the whole of an append (so it never leaves
// half a line). SIGINT, SIGTERM, SIGHUP and SIGQUIT wait until the stretch
// ends; the handler that ends the program then runs at once. Per thread, as
// the callbook loader reads files on several.
class SignalsHeld {
 public:
  SignalsHeld() {
    sigset_t held;
    sigemptyset(&held);
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&held, sig);
    Sys::holdSignals(held, &old_);
  }
  ~SignalsHeld() { Sys::restoreSignals(old_); }
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

 private:
  sigset_t old_;
};

// A look that decides which error to report, not a step of its own: it
// belongs to the step that failed.
bool isDirectory(const std::string& path) {
  struct stat st{};
  bool dir = false;
  SystemCalls{}.bestEffort("stat", path, "only tells two errors apart", [&](Sys s) {
    dir = s.stat(path, &st) == 0 && S_ISDIR(st.st_mode);
    return 0;
  });
  return dir;
}

// The error for a failed system call on `path`. ENOENT is told apart: a
// missing directory on the way is "path not found", a missing file in an
// existing directory "file not found".
[[noreturn]] void fail(int e, std::string_view what, const std::string& path) {
  int number = errorNumberFromErrno(e);
  if (e == ENOENT && !isDirectory(parentOf(path))) number = err::kPathNotFound;
  throw DosError(number, std::string(what) + " " + path);
}


// The temporary files of replace() are ".NAME.varnel-XXXXXX" (six letters
// or digits); the complete copy of an in-place rewrite is
// ".NAME.varnel-restore". No board file is named so, and the leading dot
// keeps them out of every listing of the board's files by extension.
constexpr std::string_view kTempMark = ".varnel-";
constexpr std::string_view kRestoreSuffix = "restore";

std::string restoreNameOf(const std::string& target) {
  return parentOf(target) + "/." + baseNameOf(target) + std::string(kTempMark) + std::string(kRestoreSuffix);
}

// A file this process has just made, when the process runs as root: it is
// given to the owner and group of its directory, so a board's files stay the
// board's whoever ran the program (a sysop's `sudo morvalin` makes no
// WPDUPE.DAT that the board's own user may not append to). Best effort: a
// refusal (some network mounts refuse root) leaves the file as made.
void giveToDirectoryOwner(const SystemCalls& sys, int fd, const std::string& path) {
  if (Sys::effectiveUid() != 0) return;
  sys.bestEffort("chown", path, "a file root cannot give away stays root's, as made", [&](Sys s) {
    struct stat dirSt{}, st{};
    if (s.stat(parentOf(path), &dirSt) != 0 || s.fstat(fd, &st) != 0) return 0;
    if (dirSt.st_uid == st.st_uid && dirSt.st_gid == st.st_gid) return 0;
    return s.fchown(fd, dirSt.st_uid, dirSt.st_gid);
  });
}

// Creates a new temporary file beside `path` for its replacement, with
// `mode` less the umask, and sets `tmp` to its name.
int createTemporary(Sys s, const std::string& path, mode_t mode, std::string& tmp) {
  static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  thread_local std::mt19937_64 random{std::random_device{}()};
  const std::string stem = parentOf(path) + "/." + baseNameOf(path) + std::string(kTempMark);
  for (int attempt = 0;; ++attempt) {
    tmp = stem;
    for (int i = 0; i < 6; ++i) tmp += kLetters[random() % (sizeof kLetters - 1)];
    const int fd = s.open(tmp, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd >= 0) return fd;
    if (errno != EEXIST || attempt == 100) fail(errno, "create", path);
  }
}

// What a directory entry is among our leftovers: the name of the file it
// belongs to, and whether it is a complete copy (restore) or a temporary
// file. Nothing for any other name.
struct Leftover {
  std::string file;
  bool restore = false;
};
std::optional<Leftover> leftoverOf(std::string_view name) {
  if (name.size() < 2 || name[0] != '.') return std::nullopt;
  const std::size_t mark = name.rfind(kTempMark);
  if (mark == std::string_view::npos || mark < 2) return std::nullopt;
  const std::string_view tail = name.substr(mark + kTempMark.size());
  Leftover l{std::string(name.substr(1, mark - 1)), tail == kRestoreSuffix};
  if (l.restore) return l;
  if (tail.size() != 6) return std::nullopt;
  for (char c : tail)
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return std::nullopt;
  return l;
}

void writeAll(const SystemCalls& sys, int fd, std::string_view bytes, const std::string& path) {
  std::size_t done = 0;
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
  if (sys.step("close", path, [&](Sys s) { return s.close(fd.release()); }) != 0) fail(errno, "close", path);
}

void fsyncChecked(const SystemCalls& sys, int fd, const std::string& path) {
  if (sys.step("fsync", path, [&](Sys s) { return s.fsync(fd); }) != 0) fail(errno, "fsync", path);
}

// Makes the names in a directory durable (a rename, a removal). EINVAL: a
// file system that cannot flush a directory has nothing to flush.
void fsyncDirectory(const SystemCalls& sys, const std::string& dir) {
  sys.step("fsync", dir, [&](Sys s) {
    Fd dfd(s.open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dfd.fd < 0) fail(errno, "open", dir);
    if (s.fsync(dfd.fd) != 0 && errno != EINVAL) fail(errno, "fsync", dir);
  });
}

// Refuses (error 70) to follow the link `path` (lstat in `link`) that the
// link rule does not trust (board_rights.h); otherwise gives where it leads.
std::string trustedLinkTarget(Sys s, const std::string& path, const struct stat& link) {
  struct stat dir{};
  if (s.stat(parentOf(path), &dir) != 0) fail(errno, "stat", path);
  if (!linkTrusted(dir, link)) throw DosError(err::kPermissionDenied, "a link others planted " + path);
  char buf[PATH_MAX];
  const ssize_t n = s.readlink(path, buf, sizeof buf - 1);
  if (n < 0) fail(errno, "readlink", path);
  const std::string to(buf, static_cast<std::size_t>(n));
  return to.empty() || to[0] == '/' ? to : parentOf(path) + "/" + to;
}

// One hop: where the link at `path` leads, nothing when it is no link (or
// nothing is there: a new file, or a link to one to be made).
std::optional<std::string> nextHop(Sys s, const std::string& path, int hops) {
  struct stat st{};
  if (s.lstat(path, &st) != 0) {
    if (errno == ENOENT) return std::nullopt;
    fail(errno, "stat", path);
  }
  if (!S_ISLNK(st.st_mode)) return std::nullopt;
  if (hops == 40) fail(ELOOP, "follow", path);
  return trustedLinkTarget(s, path, st);
}

// The file a path leads to: symbolic links followed to their end, each
// relative link against the directory of the link, each judged by the link
// rule. followLinks looks at each hop in a step of its own; followInStep
// is for a step that already holds it.
std::string followLinks(const SystemCalls& sys, std::string path) {
  for (int hops = 0;; ++hops) {
    std::optional<std::string> to = sys.step("stat", path, [&](Sys s) { return nextHop(s, path, hops); });
    if (!to) return path;
    path = *to;
  }
}
std::string followInStep(Sys s, std::string path) {
  for (int hops = 0;; ++hops) {
    std::optional<std::string> to = nextHop(s, path, hops);
    if (!to) return path;
    path = *to;
  }
}

// Refuses (error 70) what would take this process beyond the rights of the
// owner of the directory that names `named` (board_rights.h): the file `st`
// at `target` (where the links from `named` lead) opened for `want`, or,
// for Want::Create, a new file made at `target`.
void checkOwnersRights(Sys s, const std::string& named, const std::string& target, const struct stat* st,
                       Want want) {
  struct stat dir{};
  if (s.stat(parentOf(named), &dir) != 0) fail(errno, "stat", named);
  const bool throughLink = target != named;
  bool within = true;
  if (want == Want::Create) {
    struct stat targetDir{};
    if (!throughLink) return;  // a name of the board's own directory
    if (s.stat(parentOf(target), &targetDir) != 0) fail(errno, "stat", target);
    within = withinOwnersRights(dir, targetDir, true, Want::Create);
  } else {
    within = withinOwnersRights(dir, *st, throughLink, want);
  }
  if (!within) throw DosError(err::kPermissionDenied, "beyond the board owner's rights " + target);
}

// Opens an existing (or, with O_CREAT, new) file that must not be a
// directory. Links are followed by the link rule, and the file opened (or
// the directory a link makes it in) must be within the rights of the owner
// of the directory that names it; the file is opened without following a
// link at its end, so none can be put there meanwhile. O_TRUNC cuts the
// file only once it has passed.
int openFile(const SystemCalls& sys, const std::string& path, int flags) {
  return sys.step("open", path, [&](Sys s) {
    const std::string target = followInStep(s, path);
    const int mode = flags & O_ACCMODE;
    const bool truncate = (flags & O_TRUNC) != 0;
    const int base = (flags & ~(O_CREAT | O_TRUNC)) | O_CLOEXEC | O_NOFOLLOW;
    const auto checked = [&](int fd) {
      Fd guard(fd);
      struct stat st{};
      if (s.fstat(fd, &st) != 0) fail(errno, "stat", path);
      if (mode != O_WRONLY) checkOwnersRights(s, path, target, &st, Want::Read);
      if (mode != O_RDONLY) checkOwnersRights(s, path, target, &st, Want::Write);
      if (truncate && S_ISREG(st.st_mode) && s.ftruncate(fd, 0) != 0) fail(errno, "truncate", path);
      return guard.release();
    };
    // Tell an existing file from one made here, which goes to the
    // directory's owner when root makes it.
    for (;;) {
      int fd = s.open(target, base);
      if (fd >= 0) return checked(fd);
      if (errno != ENOENT || !(flags & O_CREAT)) fail(errno, "open", path);
      checkOwnersRights(s, path, target, nullptr, Want::Create);
      fd = s.open(target, base | O_CREAT | O_EXCL, 0666);
      if (fd >= 0) {
        giveToDirectoryOwner(sys, fd, target);
        return fd;
      }
      if (errno != EEXIST) fail(errno, "open", path);
    }
  });
}

struct stat statFd(const SystemCalls& sys, int fd, const std::string& path) {
  struct stat st{};
  if (sys.step("stat", path, [&](Sys s) { return s.fstat(fd, &st); }) != 0) fail(errno, "stat", path);
  if (S_ISDIR(st.st_mode)) throw DosError(err::kPathFileAccessError, "directory " + path);
  return st;
}

FileStamp stampOf(const struct stat& st) {
  FileStamp s;
  s.device = static_cast<std::uint64_t>(st.st_dev);
  s.inode = static_cast<std::uint64_t>(st.st_ino);
  s.size = static_cast<std::int64_t>(st.st_size);
  s.mtimeNs = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  return s;
}

// The stamp of the file at `target` now; a missing file stamps as nothing
// that any read gave.
FileStamp stampNow(Sys s, const std::string& target) {
  struct stat st{};
  if (s.stat(target, &st) != 0) {
    if (errno == ENOENT) return FileStamp{};
    fail(errno, "stat", target);
  }
  return stampOf(st);
}

// Whether this process may write the file by its permission bits. Root is
// never refused by the system, so for root a file without any write bit is
// refused here: its owner made it read-only on purpose.
bool mayWrite(Sys s, const std::string& path, const struct stat& st) {
  if (Sys::effectiveUid() == 0) return (st.st_mode & 0222) != 0;
  if (s.faccessat(AT_FDCWD, path, W_OK, AT_EACCESS) == 0) return true;
  if (errno == EACCES || errno == EPERM) return false;
  fail(errno, "access", path);
}

// Refuses (error 70, nothing touched) a write to an existing file that this
// process may not write.
void checkWritable(const SystemCalls& sys, const std::string& p) {
  sys.step("stat", p, [&](Sys s) {
    struct stat st{};
    if (s.stat(p, &st) != 0) {
      if (errno == ENOENT) return;
      fail(errno, "stat", p);
    }
    if (S_ISDIR(st.st_mode)) throw DosError(err::kPathFileAccessError, "directory " + p);
    if (!mayWrite(s, p, st)) throw DosError(err::kPermissionDenied, "read-only " + p);
  });
}

// A replacement being made: the target's state when it was looked at, the
// temporary file, and whether the file is to be rewritten in place.
struct Replacement {
  std::string target;
  std::optional<struct stat> old;  // nothing: a new file
  std::string tmp;
  bool inPlace = false;
  bool tmpExists = false;
  bool overwriteBegun = false;  // the file itself is being written: the copy must stay
};

// Looks at the file to be replaced: follows links (by the link rule),
// refuses a directory, a file this process may not write, and one beyond
// the rights of the owner of the directory that names it.
Replacement prepare(const SystemCalls& sys, const std::string& p) {
  Replacement r;
  r.target = followLinks(sys, p);
  sys.step("stat", r.target, [&](Sys s) {
    struct stat st{};
    if (s.stat(r.target, &st) == 0) {
      if (S_ISDIR(st.st_mode)) throw DosError(err::kPathFileAccessError, "directory " + r.target);
      if (!mayWrite(s, r.target, st)) throw DosError(err::kPermissionDenied, "read-only " + r.target);
      checkOwnersRights(s, p, r.target, &st, Want::Write);
      r.old = st;
    } else if (errno != ENOENT) {
      fail(errno, "stat", r.target);
    } else {
      checkOwnersRights(s, p, r.target, nullptr, Want::Create);
    }
  });
  return r;
}

// Writes the new content to a temporary file beside the target and gives it
// the old file's owner, group and mode. Decides whether the file has to be
// rewritten in place instead (several links, or owner and group that this
// process may not give). Leaves the temporary file open in `fd`.
void writeTemporary(const SystemCalls& sys, Replacement& r, std::string_view content, Fd& fd) {
  fd.fd = sys.step("open", parentOf(r.target),
                   [&](Sys s) { return createTemporary(s, r.target, r.old ? 0600 : 0666, r.tmp); });
  r.tmpExists = true;
  if (!r.old) giveToDirectoryOwner(sys, fd.fd, r.target);
  writeAll(sys, fd.fd, content, r.tmp);
  if (!r.old) return;
  if (r.old->st_nlink > 1) r.inPlace = true;
  if (!r.inPlace) {
    struct stat mine{};
    if (sys.step("stat", r.tmp, [&](Sys s) { return s.fstat(fd.fd, &mine); }) != 0) fail(errno, "stat", r.tmp);
    if (mine.st_uid != r.old->st_uid || mine.st_gid != r.old->st_gid) {
      if (sys.step("chown", r.tmp, [&](Sys s) { return s.fchown(fd.fd, r.old->st_uid, r.old->st_gid); }) != 0) {
        if (errno != EPERM && errno != EACCES) fail(errno, "chown", r.tmp);
        r.inPlace = true;  // the rename would hand the file to this user
      }
    }
  }
  if (!r.inPlace) {
    // After the chown, which clears the set-id bits.
    if (sys.step("chmod", r.tmp, [&](Sys s) { return s.fchmod(fd.fd, r.old->st_mode & 07777); }) != 0)
      fail(errno, "chmod", r.tmp);
  }
}

// Removes the temporary file (or the copy, as long as the file itself was
// not touched yet: the write is then as if never begun).
void dropTemporary(const SystemCalls& sys, Replacement& r) {
  if (r.tmpExists && !r.overwriteBegun)
    sys.bestEffort("remove", r.tmp, "a temporary file left behind is removed under the next lock",
                   [&](Sys s) { return s.unlink(r.tmp); });
  r.tmpExists = false;
}

// Overwrites `target` in place with `content` and flushes it. The room for
// a longer content is taken first, so a full disk fails before the file is
// touched. `begun` is set once the file's bytes start to change. With
// `expect`, the file is looked at once more after the last step before its
// first byte changes; when it is no longer the file read, nothing is
// written and the result is false.
bool overwriteInPlace(const SystemCalls& sys, const std::string& target, std::string_view content,
                      bool* begun = nullptr, const FileStamp* expect = nullptr) {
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
      if (e != 0 && e != EOPNOTSUPP && e != EINVAL) fail(e, "allocate", target);
    }
    return true;
  });
  if (!same) return false;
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
  if (sys.step("truncate", target, [&](Sys s) { return s.ftruncate(fd.fd, static_cast<off_t>(content.size())); }) != 0)
    fail(errno, "truncate", target);
  fsyncChecked(sys, fd.fd, target);
  closeChecked(sys, fd, target);
  return true;
}

// Makes the flushed temporary file the complete copy of an in-place
// rewrite (durable under its name before the file itself is touched).
void makeRestoreCopy(const SystemCalls& sys, Replacement& r) {
  const std::string copy = restoreNameOf(r.target);
  if (sys.step("rename", copy, [&](Sys s) { return s.rename(r.tmp, copy); }) != 0) fail(errno, "rename", copy);
  r.tmp = copy;
}

// The in-place rewrite once the copy is durable, then the copy removed.
// False (the copy removed, the file untouched) when the file is no longer
// the one `expect` stamps.
bool finishInPlace(const SystemCalls& sys, Replacement& r, std::string_view content,
                   const FileStamp* expect = nullptr) {
  if (!overwriteInPlace(sys, r.target, content, &r.overwriteBegun, expect)) {
    dropTemporary(sys, r);
    return false;
  }
  if (sys.step("remove", r.tmp, [&](Sys s) { return s.unlink(r.tmp); }) != 0) fail(errno, "remove", r.tmp);
  r.tmpExists = false;
  return true;
}

// Renames the temporary file over the target when the target is still the
// file `expect` stamps (looked at after the last step before the rename).
bool renameOver(const SystemCalls& sys, Replacement& r, const FileStamp* expect) {
  // The look and the rename are one step: nothing can come between them.
  const bool same = sys.step("rename", r.target, [&](Sys s) {
    if (expect && stampNow(s, r.target) != *expect) return false;
    if (s.rename(r.tmp, r.target) != 0) fail(errno, "rename", r.target);
    return true;
  });
  if (!same) {
    dropTemporary(sys, r);
    return false;
  }
  r.tmpExists = false;
  return true;
}

// Writes a replacement prepared for `r`: the temporary file, flushed, then
// renamed over the file or, where a rename cannot keep what the file is,
// the restore copy and the rewrite in place; last the directory flush that
// makes the name durable (a failure there is still reported: the new
// content is in place, but the name may not survive a crash). With
// `asRead`, false when the file is no longer the one read: nothing of it
// was changed then.
bool writeReplacement(const SystemCalls& sys, Replacement& r, std::string_view content, const FileStamp* asRead) {
  {
    const SignalsHeld held;
    try {
      Fd fd;
      writeTemporary(sys, r, content, fd);
      fsyncChecked(sys, fd.fd, r.tmp);
      closeChecked(sys, fd, r.tmp);
      if (r.inPlace) {
        makeRestoreCopy(sys, r);
        fsyncDirectory(sys, parentOf(r.target));
        if (!finishInPlace(sys, r, content, asRead)) return false;
      } else if (!renameOver(sys, r, asRead)) {
        return false;
      }
    } catch (...) {
      dropTemporary(sys, r);
      throw;
    }
  }
  fsyncDirectory(sys, parentOf(r.target));
  return true;
}

// Takes an append back to the size the file had before it.
void takeBack(const SystemCalls& sys, int fd, off_t sizeBefore, const std::string& p) {
  sys.bestEffort("truncate", p, "on a way out with an error of its own, which is the one reported",
                 [&](Sys s) { return s.ftruncate(fd, sizeBefore) == 0 ? s.fsync(fd) : -1; });
}

// Writes `bytes` at the end of `p` (made when missing), not yet flushed, and
// gives the file open, with the size it had before in `sizeBefore`. A
// failure takes back the part that was written, so the file never ends in
// half a line.
Fd appendUnflushed(const SystemCalls& sys, const std::string& p, std::string_view bytes, off_t& sizeBefore) {
  checkWritable(sys, p);
  Fd fd(openFile(sys, p, O_WRONLY | O_APPEND | O_CREAT));
  sizeBefore = statFd(sys, fd.fd, p).st_size;
  try {
    writeAll(sys, fd.fd, bytes, p);
  } catch (...) {
    takeBack(sys, fd.fd, sizeBefore, p);
    throw;
  }
  return fd;
}

// A kill can stop a long append halfway through a line, where nothing can
// take it back. The file a Batch appends to is written by batches only,
// under the board lock, in whole lines, and a batch replaces its files only
// once its append is flushed: a last line without its line end is the start
// of an append whose files were never replaced, and still hold every line
// of it. That part is taken away, so the next append starts on a line of
// its own.
void dropCutLastLine(const SystemCalls& sys, const std::string& p) {
  struct stat st{};
  if (sys.step("stat", p, [&](Sys s) { return s.stat(p, &st); }) != 0 || st.st_size == 0)
    return;  // missing: nothing to mend
  Fd fd(openFile(sys, p, O_RDWR));
  const off_t size = st.st_size;
  std::string tail;
  off_t keep = 0;
  for (off_t end = size; end > 0;) {
    const off_t from = std::max<off_t>(0, end - 4096);
    tail.resize(static_cast<std::size_t>(end - from));
    if (sys.step("read", p, [&](Sys s) { return s.pread(fd.fd, tail.data(), tail.size(), from); }) !=
        static_cast<ssize_t>(tail.size()))
      fail(errno, "read", p);
    if (end == size && tail.back() == '\n') return;  // whole lines: nothing to mend
    const std::size_t lf = tail.rfind('\n');
    if (lf != std::string::npos) {
      keep = from + static_cast<off_t>(lf) + 1;
      break;
    }
    end = from;
  }
  if (sys.step("truncate", p, [&](Sys s) { return s.ftruncate(fd.fd, keep); }) != 0) fail(errno, "truncate", p);
}

// Appends and flushes; a failure takes back the part that was written.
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

class FdReader : public Files::Reader {
 public:
  FdReader(const SystemCalls& sys, int fd, std::int64_t size, std::string path)
      : sys_(sys), fd_(fd), size_(size), path_(std::move(path)) {}

  std::int64_t size() const override { return size_; }

  std::string readAt(std::int64_t offset, std::size_t n) override {
    if (offset < 0) throw DosError(err::kIllegalFunctionCall, "negative offset " + path_);
    std::string out;
    try {
      // Never allocate beyond what the file can give.
      const std::int64_t left = std::max<std::int64_t>(0, size_ - offset);
      out.resize(std::min<std::uint64_t>(n, static_cast<std::uint64_t>(left)));
    } catch (const std::bad_alloc&) {
      throw DosError(err::kOutOfStringSpace, "read " + path_);
    }
    std::size_t got = 0;
    while (got < out.size()) {
      const ssize_t r = sys_.step("read", path_, [&](Sys s) {
        return s.pread(fd_.fd, out.data() + got, out.size() - got,
                       static_cast<off_t>(offset + static_cast<std::int64_t>(got)));
      });
      if (r < 0) {
        if (errno == EINTR) continue;
        fail(errno, "read", path_);
      }
      if (r == 0) break;
      got += static_cast<std::size_t>(r);
    }
    out.resize(got);
    return out;
  }

 private:
  SystemCalls sys_;
  Fd fd_;
  std::int64_t size_;
  std::string path_;
};


}  // namespace

// Only the pointer to the faults is kept, and it is used again by later operations, so that object
// has to outlive this one.
Files::Files(std::string baseDir, FileFaults* faults) : baseDir_(std::move(baseDir)), faults_(faults) {
  if (baseDir_.empty()) baseDir_ = ".";
}

Files::~Files() {
  for (auto& [key, held] : locks_) Fd{held.fd};  // closing lets the flock go
}

// Does not go through paths_, so it neither uses nor changes what is remembered.
std::string Files::resolve(std::string_view path) const {
  return mapDosPath(baseDir_, path);
}

std::string Files::mapPath(std::string_view path, DosPathMap::Fresh fresh) {
  const SystemCalls sys{faults_};
  return paths_.map(baseDir_, path, [&](std::string_view what, std::string_view p) { sys.mark(what, p); }, fresh);
}

DosPathMap::Fresh Files::freshAfter(int number, std::string_view path, const std::string& mapped) const {
  if (number == err::kPathNotFound || !wp::isDirectory(parentOf(mapped))) return DosPathMap::Fresh::All;
  if (number == err::kFileNotFound && paths_.remembersName(baseDir_, path)) return DosPathMap::Fresh::Name;
  return DosPathMap::Fresh::None;
}

// The operation may run twice, so it must be fit to start over from the beginning. The second run
// happens only on a different path, and its failure goes to the caller unchanged. For example, if
// a remembered directory is now spelled in another case, the first run fails, the fresh mapping
// gives the new spelling, and the second run uses that.
template <typename Op>
auto Files::onPath(std::string_view path, Op&& op) {
  const std::string p = mapPath(path);
  try {
    return op(p);
  } catch (const DosError& e) {
    // A remembered directory (or name) may have gone or changed its case.
    const DosPathMap::Fresh fresh = freshAfter(e.number(), path, p);
    if (fresh == DosPathMap::Fresh::None) throw;
    const std::string again = mapPath(path, fresh);
    if (again == p) throw;
    return op(again);
  }
}

void Files::changedTooOften(std::string_view path) {
  throw DosError(err::kPathFileAccessError, "changed by another writer on every attempt " + std::string(path));
}

// A missing file is an answer here and not an error, so the second look is made by hand instead of
// through the exception that onPath() waits for. A directory or other special entry gives false.
bool Files::exists(std::string_view path) {
  const SystemCalls sys{faults_};
  const std::string p = mapPath(path);
  struct stat st{};
  if (sys.step("stat", p, [&](Sys s) { return s.stat(p, &st); }) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) {
      // Missing; or a remembered directory or name that is no longer there.
      const DosPathMap::Fresh fresh = freshAfter(err::kFileNotFound, path, p);
      if (fresh == DosPathMap::Fresh::None) return false;
      const std::string again = mapPath(path, fresh);
      // The fresh mapping's looks are this step's second look.
      if (again == p || SystemCalls{}.step("stat", again, [&](Sys s) { return s.stat(again, &st); }) != 0)
        return false;
      return S_ISREG(st.st_mode);
    }
    fail(errno, "stat", p);
  }
  return S_ISREG(st.st_mode);
}

std::int64_t Files::size(std::string_view path) {
  const SystemCalls sys{faults_};
  return onPath(path, [&](const std::string& p) -> std::int64_t {
    struct stat st{};
    if (sys.step("stat", p, [&](Sys s) { return s.stat(p, &st); }) != 0) fail(errno, "stat", p);
    // stat succeeds on a directory too, but the size it gives is not that of any file content.
    if (S_ISDIR(st.st_mode)) throw DosError(err::kPathFileAccessError, "directory " + p);
    return st.st_size;
  });
}

namespace {

std::string readWhole(const SystemCalls& sys, const std::string& p, int flags, FileStamp* stamp) {
  Fd fd(openFile(sys, p, O_RDONLY | flags));
  const struct stat st = statFd(sys, fd.fd, p);
  if (stamp) *stamp = stampOf(st);
  if (static_cast<std::uint64_t>(st.st_size) > kMaxWholeFile)
    throw DosError(err::kOutOfStringSpace, "too large " + p);
  try {
    std::string data;
    // One byte more than the size, so a file read whole ends with one read
    // returning 0 rather than a second buffer.
    data.resize(static_cast<std::size_t>(st.st_size) + 1);
    std::size_t got = 0;
    for (;;) {
      if (got == data.size()) {  // the file grew while being read
        if (data.size() > kMaxWholeFile)
          throw DosError(err::kOutOfStringSpace, "too large " + p);
        data.resize(std::min(data.size() * 2, kMaxWholeFile + 1));
      }
      const ssize_t n = sys.step("read", p, [&](Sys s) { return s.read(fd.fd, data.data() + got, data.size() - got); });
      if (n < 0) {
        if (errno == EINTR) continue;
        fail(errno, "read", p);
      }
      if (n == 0) break;
      got += static_cast<std::size_t>(n);
    }
    if (got > kMaxWholeFile) throw DosError(err::kOutOfStringSpace, "too large " + p);
    data.resize(got);
    // Grown or shrunk while read: the stamp is what was read, not the start.
    if (stamp && static_cast<std::int64_t>(got) != st.st_size) stamp->size = -2;
    return data;
  } catch (const std::bad_alloc&) {
    throw DosError(err::kOutOfStringSpace, "out of memory reading " + p);
  }
}

}  // namespace

std::string Files::readAll(std::string_view path, FileStamp* stamp) {
  const SystemCalls sys{faults_};
  return onPath(path, [&](const std::string& p) { return readWhole(sys, p, 0, stamp); });
}

// O_CREAT reaches openFile(), which first tries to open an existing file and creates one only when
// there is none.
std::string Files::readOrCreate(std::string_view path, FileStamp* stamp) {
  const SystemCalls sys{faults_};
  return onPath(path, [&](const std::string& p) { return readWhole(sys, p, O_CREAT, stamp); });
}

void Files::replace(std::string_view path, std::string_view content) {
  const SystemCalls sys{faults_};
  onPath(path, [&](const std::string& p) {
    Replacement r = prepare(sys, p);
    // With no stamp there is nothing to compare, so the result is not looked at.
    writeReplacement(sys, r, content, nullptr);
  });
}

bool Files::replaceIf(std::string_view path, std::string_view content, const FileStamp& asRead) {
  const SystemCalls sys{faults_};
  return onPath(path, [&](const std::string& p) -> bool {
    Replacement r = prepare(sys, p);
    cleanBesideTarget(p, r.target);
    if (!r.old || stampOf(*r.old) != asRead) return false;
    return writeReplacement(sys, r, content, &asRead);
  });
}

void Files::append(std::string_view path, std::string_view bytes) {
  const SystemCalls sys{faults_};
  onPath(path, [&](const std::string& p) {
    const SignalsHeld held;
    appendFlushed(sys, p, bytes);
  });
}

void Files::writeScratch(std::string_view path, std::string_view content) {
  const SystemCalls sys{faults_};
  onPath(path, [&](const std::string& p) {
    // Has to come before the open: O_TRUNC empties the file at once, and a refused write must
    // leave it as it was.
    checkWritable(sys, p);
    Fd fd(openFile(sys, p, O_WRONLY | O_CREAT | O_TRUNC));
    // Starts after the open, so a file that could not be opened is not removed. The close is
    // inside, as a write error may be reported only there.
    try {
      statFd(sys, fd.fd, p);
      writeAll(sys, fd.fd, content, p);
      closeChecked(sys, fd, p);
    } catch (...) {
      sys.bestEffort("remove", p, "a scratch copy that stays is only a short copy, on a way out with its error",
                     [&](Sys s) { return s.unlink(p); });
      throw;
    }
  });
}

void Files::touch(std::string_view path) {
  const SystemCalls sys{faults_};
  onPath(path, [&](const std::string& p) {
    // Without O_TRUNC, existing content stays; but an existing file must still let itself be
    // opened for writing.
    Fd fd(openFile(sys, p, O_WRONLY | O_CREAT));
    closeChecked(sys, fd, p);
  });
}

void Files::remove(std::string_view path) {
  const SystemCalls sys{faults_};
  onPath(path, [&](const std::string& p) {
    // unlink takes away the entry itself, so a symbolic link goes and the file it leads to stays,
    // unlike in replace().
    if (sys.step("remove", p, [&](Sys s) { return s.unlink(p); }) != 0) fail(errno, "remove", p);
  });
}

bool Files::isDirectory(std::string_view path) {
  const SystemCalls sys{faults_};
  const std::string p = mapPath(path);
  struct stat st{};
  if (sys.step("stat", p, [&](Sys s) { return s.stat(p, &st); }) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) return false;
    fail(errno, "stat", p);
  }
  return S_ISDIR(st.st_mode);
}

std::vector<std::string> Files::fileNamesIn(std::string_view dir) {
  const SystemCalls sys{faults_};
  const std::string p = mapPath(dir);
  std::vector<std::string> names = sys.step("scan", p, [&](Sys s) {
    DIR* d = s.opendir(p);
    if (!d) {
      const int e = errno;
      // A missing directory must give error 76, but ENOENT stands for a missing file, error 53;
      // ENOTDIR gives the right number.
      fail(e == ENOENT ? ENOTDIR : e, "scan", p);
    }
    std::vector<std::string> found;
    // readdir returns null both at the end and on a failure, and only errno tells them apart. It
    // is cleared before each call, since the stat in the loop may leave a value behind.
    errno = 0;
    while (const dirent* e = s.readdir(d)) {
      const std::string name = e->d_name;
      struct stat st{};
      // An entry whose stat fails, such as a link that leads nowhere or a file removed during the
      // scan, is left out without an error.
      if (name != "." && name != ".." && s.stat(p + "/" + name, &st) == 0 && S_ISREG(st.st_mode))
        found.push_back(name);
      errno = 0;
    }
    // Saved first, because closedir may change errno.
    const int e = errno;
    s.closedir(d);
    if (e != 0) fail(e, "scan", p);
    return found;
  });
  // readdir promises no order; sorting gives callers the same list for the same files.
  std::sort(names.begin(), names.end());
  return names;
}

std::unique_ptr<Files::Reader> Files::openReader(std::string_view path, bool createIfMissing) {
  const SystemCalls sys{faults_};
  return onPath(path, [&](const std::string& p) -> std::unique_ptr<Files::Reader> {
    Fd fd(openFile(sys, p, O_RDONLY | (createIfMissing ? O_CREAT : 0)));
    const struct stat st = statFd(sys, fd.fd, p);
    auto reader = std::make_unique<FdReader>(sys, fd.fd, st.st_size, p);
    fd.release();
    return reader;
  });
}

// ---- The board lock ----

namespace {

constexpr std::string_view kLockText =
    "Lock file of the White Pages programs (varnel, morvalin): every writer of this board locks it. "
    "Harmless when nothing runs; never remove it while one runs.\r\n";

// Opens the lock file, never through a link: a link at its name (which no
// program makes) is taken away and a plain lock file made in its place, so
// a link planted there can neither make a file elsewhere nor take the
// board's lock away. `created` tells a lock file made here. flock needs no
// write access to a lock file that exists; one that cannot be made is
// refused as its creation was.
int openLockFile(Sys s, const std::string& p, bool& created) {
  for (int attempt = 0;; ++attempt) {
    int fd = s.open(p, O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0 && (errno == EACCES || errno == EPERM || errno == EROFS)) fd = s.open(p, O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd >= 0) return fd;
    if (attempt == 10) fail(errno, "open", p);
    if (errno == ELOOP) {
      struct stat st{};
      if (s.lstat(p, &st) == 0 && S_ISLNK(st.st_mode) && s.unlink(p) != 0 && errno != ENOENT) fail(errno, "remove", p);
      continue;
    }
    if (errno != ENOENT) fail(errno, "open", p);
    fd = s.open(p, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd >= 0) {
      created = true;
      return fd;
    }
    if (errno != EEXIST) fail(errno, "open", p);
  }
}

}  // namespace

Files::Lock::~Lock() {
  if (files_) files_->unlock(key_);
}

void Files::unlock(const std::string& key) {
  auto it = locks_.find(key);
  if (it == locks_.end()) return;
  if (--it->second.depth > 0) return;
  Fd{it->second.fd};  // closing lets the flock go
  locks_.erase(it);
}

Files::Lock Files::lockBoard(std::string_view lockPath) {
  const SystemCalls sys{faults_};
  const std::string p = mapPath(lockPath);
  auto it = locks_.find(p);
  if (it != locks_.end()) {
    ++it->second.depth;
    return Lock(this, p);
  }
  if (faults_ && !faults_->boardLocking()) {
    locks_[p] = HeldLock{-1, 1};
    return Lock(this, p);
  }

  bool created = false;
  Fd lockFd(sys.step("open", p, [&](Sys s) { return openLockFile(s, p, created); }));

  const double wait = faults_ ? faults_->lockWaitSeconds() : 5.0;
  sys.step("lock", p, [&](Sys s) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(wait);
    auto nap = std::chrono::microseconds(200);
    while (s.flock(lockFd.fd, LOCK_EX | LOCK_NB) != 0) {
      if (errno == EINTR) continue;
      if (errno != EWOULDBLOCK) fail(errno, "lock", p);
      if (std::chrono::steady_clock::now() >= deadline)
        throw DosError(err::kPermissionDenied, "board locked by another program: " + p);
      std::this_thread::sleep_for(nap);
      nap = std::min(nap * 2, std::chrono::microseconds(5000));
    }
  });
  // A new lock file says what it is; an existing one is never written.
  // Made by root, it is given to the directory's owner and group, as any
  // file of the board.
  sys.bestEffort("write", p, "the text is for the sysop; the lock works without it",
                 [&](Sys s) { return created ? s.write(lockFd.fd, kLockText.data(), kLockText.size()) : 0; });
  if (created) giveToDirectoryOwner(sys, lockFd.fd, p);
  locks_[p] = HeldLock{lockFd.release(), 1};
  Lock lock(this, p);
  cleanLeftovers(lockPath);
  return lock;
}

void Files::cleanLeftovers(std::string_view path) { cleanDirectory(parentOf(mapPath(path)), {}); }

void Files::cleanBesideTarget(const std::string& mapped, const std::string& target) {
  // Only under a real lock, only where a link led outside the board's
  // directory, once a run, and only the leftovers of that very file: the
  // directory may hold other boards' files too.
  if (parentOf(target) == parentOf(mapped)) return;
  bool locked = false;
  for (const auto& [key, held] : locks_) locked = locked || held.fd >= 0;
  if (!locked || !cleanedTargets_.insert(target).second) return;
  cleanDirectory(parentOf(target), baseNameOf(target));
}

void Files::cleanDirectory(const std::string& dir, const std::string& onlyFile) {
  // The recovery asks no fault plan: it is best effort as a whole (what it
  // cannot do now stays for the next time), and runs before the steps a
  // test counts.
  const SystemCalls none{};
  std::vector<std::string> names;
  none.step("scan", dir, [&](Sys s) {
    if (DIR* d = s.opendir(dir)) {
      while (const dirent* e = s.readdir(d)) {
        const std::optional<Leftover> l = leftoverOf(e->d_name);
        if (l && (onlyFile.empty() || l->file == onlyFile)) names.emplace_back(e->d_name);
      }
      s.closedir(d);
    }
  });
  if (names.empty()) return;
  bool changed = false;
  for (const std::string& name : names) {
    const Leftover l = *leftoverOf(name);
    const std::string leftover = dir + "/" + name;
    try {
      if (l.restore) {
        // A complete copy: the in-place rewrite it was made for may have
        // been cut short. Finish it, when the copy is one that its maker
        // could write into the file (board_rights.h). The file is never a
        // link (a copy lies beside the file itself); a copy not trusted
        // stays, untouched, and so does its file.
        const SignalsHeld held;
        const std::string file = dir + "/" + l.file;
        struct stat copySt{}, fileSt{};
        const bool fileThere = none.step("stat", file, [&](Sys s) {
          if (s.lstat(leftover, &copySt) != 0) fail(errno, "stat", leftover);
          if (s.lstat(file, &fileSt) != 0) return false;
          if (S_ISLNK(fileSt.st_mode) || !restoreCopyTrusted(copySt, fileSt))
            throw DosError(err::kPermissionDenied, "a restore copy not trusted " + leftover);
          return true;
        });
        // A file removed since has nobody waiting for its content.
        if (fileThere) overwriteInPlace(none, file, readWhole(none, leftover, 0, nullptr));
      }
      if (none.step("remove", leftover, [&](Sys s) { return s.unlink(leftover); }) == 0) changed = true;
    } catch (const DosError&) {
      // Left for the next time; the copy stays until it can be applied.
    }
  }
  if (changed) {
    try {
      fsyncDirectory(none, dir);
    } catch (const DosError&) {
    }
  }
}

// ---- Grouped replacements ----

void Files::Batch::add(std::string path, std::string content, const FileStamp& asRead, std::string appendBytes) {
  const SystemCalls sys{files_.faults_};
  const std::string p = files_.mapPath(path);
  Replacement r = prepare(sys, p);
  files_.cleanBesideTarget(p, r.target);
  bytes_ += content.size() + appendBytes.size();
  entries_.push_back(Entry{std::move(path), r.target, std::move(content), asRead, std::move(appendBytes)});
}

std::vector<std::string> Files::Batch::commit(std::string_view appendPath) {
  const SystemCalls sys{files_.faults_};
  std::vector<Entry> entries = std::move(entries_);
  entries_.clear();
  bytes_ = 0;
  failedPath_.clear();
  std::vector<std::string> stale;

  const SignalsHeld held;
  std::vector<Replacement> reps;
  std::vector<Entry*> live;
  const std::string* current = nullptr;
  std::exception_ptr laterError;
  std::string laterPath;
  try {
    // Files changed since they were read are left out, with their bytes.
    for (Entry& e : entries) {
      current = &e.path;
      Replacement r = prepare(sys, e.target);
      if (!r.old || stampOf(*r.old) != e.asRead) {
        stale.push_back(e.path);
        continue;
      }
      reps.push_back(std::move(r));
      live.push_back(&e);
    }
    // The new contents, unflushed. When one cannot be written (a full
    // disk), the files before it are still written, and its error reported
    // after them: as if each had been written on its own.
    std::vector<Fd> fds(reps.size());
    for (std::size_t i = 0; i < reps.size(); ++i) {
      current = &live[i]->path;
      try {
        writeTemporary(sys, reps[i], live[i]->content, fds[i]);
      } catch (const DosError&) {
        laterError = std::current_exception();
        laterPath = live[i]->path;
        for (std::size_t j = i; j < reps.size(); ++j) {
          fds[j].drop();
          dropTemporary(sys, reps[j]);
        }
        reps.resize(i);
        live.resize(i);
        break;
      }
    }
    // The appended bytes of all of them in one write.
    std::string appended;
    for (const Entry* e : live) appended += e->appendBytes;
    std::string appendTo;
    Fd appendFd;
    if (!appended.empty()) {
      current = nullptr;
      failedPath_ = std::string(appendPath);
      appendTo = files_.mapPath(appendPath);
      dropCutLastLine(sys, appendTo);
      off_t sizeBefore = 0;
      appendFd = appendUnflushed(sys, appendTo, appended, sizeBefore);
      failedPath_.clear();
    }
    // One barrier: writing is started on every file at once, then each is
    // waited for; the first flush commits the journal for all of them.
    // (syncfs() would be one call, but on a shared machine it also waits
    // for everything every other program has written; it measured no
    // faster here.)
    for (std::size_t i = 0; i < reps.size(); ++i)
      sys.bestEffort("flush", reps[i].tmp, "only starts the writing early; the flush that follows checks it",
                     [&](Sys s) { return s.syncFileRange(fds[i].fd, 0, 0, SYNC_FILE_RANGE_WRITE); });
    for (std::size_t i = 0; i < reps.size(); ++i) {
      current = &live[i]->path;
      fsyncChecked(sys, fds[i].fd, reps[i].tmp);
      closeChecked(sys, fds[i], reps[i].tmp);
    }
    if (appendFd.fd >= 0) {
      current = nullptr;
      failedPath_ = std::string(appendPath);
      fsyncChecked(sys, appendFd.fd, appendTo);
      closeChecked(sys, appendFd, appendTo);
      failedPath_.clear();
    }
    // The renames; a file changed since the barrier is left as it is.
    std::set<std::string> dirs;
    bool anyInPlace = false;
    for (std::size_t i = 0; i < live.size(); ++i) {
      current = &live[i]->path;
      Replacement& r = reps[i];
      dirs.insert(parentOf(r.target));
      if (r.inPlace) {
        makeRestoreCopy(sys, r);
        anyInPlace = true;
      } else if (!renameOver(sys, r, &live[i]->asRead)) {
        stale.push_back(live[i]->path);
      }
    }
    for (const std::string& dir : dirs) fsyncDirectory(sys, dir);
    // The few files rewritten in place, each from its durable copy.
    if (anyInPlace) {
      for (std::size_t i = 0; i < reps.size(); ++i) {
        if (!reps[i].inPlace || !reps[i].tmpExists) continue;
        current = &live[i]->path;
        if (!finishInPlace(sys, reps[i], live[i]->content, &live[i]->asRead)) stale.push_back(live[i]->path);
      }
      for (const std::string& dir : dirs) fsyncDirectory(sys, dir);
    }
  } catch (...) {
    if (failedPath_.empty() && current) failedPath_ = *current;
    // Every temporary file goes, and every copy whose file was not touched
    // yet; the copy of a file cut in the middle of its rewrite stays for
    // the recovery.
    for (Replacement& r : reps) dropTemporary(sys, r);
    throw;
  }
  if (laterError) {
    failedPath_ = laterPath;
    std::rethrow_exception(laterError);
  }
  return stale;
}

}  // namespace wp
