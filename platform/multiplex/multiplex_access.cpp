/*
 * Checks that a socket directory and a connected peer are this user's own before the multiplex
 * sockets are relied on. Both directory functions read the entry through lookAt and end in
 * requireRule, which throws DosError at the first broken condition; the service's variant may
 * create the directory first. peerOf never judges by throwing: it reports through its return
 * value, and its caller decides.
 */
#include "platform/multiplex/multiplex_access.h"

#include <cerrno>
#include <cstring>

#include "platform/system/dos_error.h"

namespace wp {

namespace {

[[noreturn]] void failFromErrno(int e, const std::string& what) {
  throw DosError(errorNumberFromErrno(e), what + ": " + std::strerror(e));
}

void requireRule(const std::string& dir, const struct stat& st) {
  if (S_ISLNK(st.st_mode) || !S_ISDIR(st.st_mode))
    throw DosError(err::kPermissionDenied,
                   "socket directory " + dir + " is not a directory (or is a symbolic link)");
  if (st.st_uid != Sys::effectiveUid())
    throw DosError(err::kPermissionDenied,
                   "socket directory " + dir + " belongs to another user (uid " +
                       std::to_string(static_cast<unsigned long>(st.st_uid)) + ")");
  // Keeps only the group and other bits: 0750 & 077 leaves 050 and is refused, while 0700 leaves 0
  // and passes.
  if ((st.st_mode & 077) != 0)
    throw DosError(err::kPermissionDenied, "socket directory " + dir +
                                               " is open to other users; it must be mode 0700");
}

}  // namespace

int lookAt(SystemCalls sys, const std::string& dir, struct stat& st) {
  // lstat does not follow a symbolic link, so requireRule sees the link itself and not the
  // directory it points to.
  return sys.stepOr("lstat", dir, -1, [&](Sys s) { return s.lstat(dir, &st); });
}

void requirePrivateSocketDirectory(SystemCalls sys, const std::string& dir) {
  struct stat st {};
  if (lookAt(sys, dir, st) != 0) failFromErrno(errno, "cannot examine socket directory " + dir);
  requireRule(dir, st);
}

void preparePrivateSocketDirectory(SystemCalls sys, const std::string& dir) {
  struct stat st {};
  if (lookAt(sys, dir, st) != 0) {
    if (errno != ENOENT) failFromErrno(errno, "cannot examine socket directory " + dir);
    // EEXIST is accepted because another process may create the directory between the lstat and
    // the mkdir. The second lookAt then fills st with whatever stands there, for requireRule to
    // judge.
    if (sys.stepOr("mkdir", dir, -1, [&](Sys s) { return s.mkdir(dir, 0700); }) != 0 && errno != EEXIST)
      failFromErrno(errno, "cannot create socket directory " + dir);
    if (lookAt(sys, dir, st) != 0) failFromErrno(errno, "cannot examine socket directory " + dir);
    // mkdir honours the umask; what we just made is ours to set exactly.
    if (S_ISDIR(st.st_mode) && st.st_uid == Sys::effectiveUid() && (st.st_mode & 07777) != 0700) {
      if (sys.stepOr("chmod", dir, -1, [&](Sys s) { return s.chmod(dir, 0700); }) != 0) failFromErrno(errno, "cannot close socket directory " + dir);
      // Keeps st in step with the chmod, so that requireRule judges the new mode without another
      // lstat.
      st.st_mode = (st.st_mode & ~07777) | 0700;
    }
  }
  requireRule(dir, st);
}

Peer peerOf(SystemCalls sys, int fd, const std::string& subject) {
  ucred cred{};
  socklen_t len = sizeof(cred);
  Peer peer;
  const int r = sys.stepOr("getsockopt", subject, -1,
                           [&](Sys s) { return s.getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len); });
  if (r != 0 || len != sizeof(cred)) return peer;
  peer.pid = cred.pid;
  peer.thisUser = cred.uid == Sys::effectiveUid();
  return peer;
}

}  // namespace wp
