#include "platform/files/file_replacement.h"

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
#include "platform/files/file_in_place.h"
#include "platform/files/file_open.h"
#include "platform/files/trusted_path.h"

namespace wp::file_layer {

Replacement prepare(const SystemCalls& sys, const std::string& p) {
  Replacement r;
  const PathWalk walk = followLinks(sys, p);
  r.target = walk.target;
  r.dir = walk.dir;
  r.name = walk.name;
  sys.moment("walked", r.target);
  sys.step("stat", r.target, [&](Sys s) {
    struct stat st{};
    if (s.fstatat(r.dirFd(), r.name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
      requireRegular(st, r.target);
      if (!mayWrite(s, r.dirFd(), r.name, st)) throw DosError(err::kPermissionDenied, "read-only " + r.target);
      checkOwnersRights(s, walk, &st, Want::Write);
      r.old = st;
    } else if (errno != ENOENT) {
      fail(errno, "stat", r.target);
    } else {
      checkOwnersRights(s, walk, nullptr, Want::Create);
    }
  });
  return r;
}

void writeTemporary(const SystemCalls& sys, Replacement& r, std::string_view content, Fd& fd) {
  fd.fd = sys.step("open", parentOf(r.target),
                   [&](Sys s) { return createTemporary(s, r.dirFd(), r.target, r.old ? 0600 : 0666, r.tmp, r.tmpName); });
  r.tmpExists = true;
  if (!r.old) settleNewFile(sys, fd.fd, r.dir->st, r.target);
  writeAll(sys, fd.fd, content, r.tmp);
  if (!r.old) return;
  if (r.old->st_nlink > 1) r.inPlace = true;
  if (!r.inPlace) {
    struct stat mine{};
    if (sys.step("stat", r.tmp, [&](Sys s) { return s.fstat(fd.fd, &mine); }) != 0) fail(errno, "stat", r.tmp);
    r.newInode = mine.st_ino;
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

void dropTemporary(const SystemCalls& sys, Replacement& r) {
  if (r.tmpExists && !r.overwriteBegun)
    sys.bestEffort("remove", r.tmp, "a temporary file left behind is removed under the next lock",
                   [&](Sys s) { return s.unlinkat(r.dirFd(), r.tmpName, 0); });
  r.tmpExists = false;
}

namespace {

// The rename's look: whether the target is still the file read. The file
// is opened to be looked at, and the descriptor kept, so that what reaches
// it later can be carried too (file_carry.h); a file that cannot be opened
// is looked at by its name.
bool stillAsRead(Sys s, Replacement& r, const FileStamp& expect) {
  Fd old(s.openat(r.dirFd(), r.name, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
  struct stat st{};
  if (old.fd < 0 || s.fstat(old.fd, &st) != 0) return stampNow(s, r.dirFd(), r.name, r.target) == expect;
  if (stampOf(st) != expect) {
    if (!r.carryAppends || !onlyGrew(st, expect)) return false;
    addToTemporary(s, r, readRange(s, old.fd, static_cast<off_t>(expect.size), st.st_size, r.target));
  }
  r.carriedTo = st.st_size;
  r.oldFd = std::move(old);
  return true;
}

}  // namespace

bool renameOver(const SystemCalls& sys, Replacement& r, const FileStamp* expect) {
  // The look and the rename are one step: no fault falls between them. A
  // writer without the board lock still can, which the moment lets a test
  // show.
  const bool same = sys.step("rename", r.target, [&](Sys s) {
    if (expect && !stillAsRead(s, r, *expect)) return false;
    if (expect) sys.moment("checked before rename", r.target);
    if (s.renameat(r.dirFd(), r.tmpName, r.dirFd(), r.name) != 0) fail(errno, "rename", r.target);
    return true;
  });
  if (!same) {
    dropTemporary(sys, r);
    return false;
  }
  r.tmpExists = false;
  return true;
}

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
        fsyncDirectory(sys, r.dirFd(), parentOf(r.target));
        if (!finishInPlace(sys, r, content, asRead)) return false;
      } else if (!renameOver(sys, r, asRead)) {
        return false;
      }
    } catch (...) {
      dropTemporary(sys, r);
      throw;
    }
  }
  fsyncDirectory(sys, r.dirFd(), parentOf(r.target));
  carryLateAppends(sys, r);
  return true;
}

}  // namespace wp::file_layer
