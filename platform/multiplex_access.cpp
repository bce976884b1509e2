/*
 * Checks that a socket directory belongs to the effective user alone, and finds out who is at the
 * other end of a connected socket. One directory function only checks, the other first creates
 * what is missing; both finish with the same rule and report failure by throwing DosError. The
 * peer lookup does not throw but returns a default Peer.
 */
#include "platform/multiplex_access.h"

#include <cerrno>
#include <cstring>

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/dos_error.h"

namespace wp {

namespace {

[[noreturn]] void failFromErrno(int e, const std::string& what) {
  throw DosError(errorNumberFromErrno(e), what + ": " + std::strerror(e));
}

void requireRule(const std::string& dir, const struct stat& st) {
  if (S_ISLNK(st.st_mode) || !S_ISDIR(st.st_mode))
    throw DosError(err::kPermissionDenied,
                   "socket directory " + dir + " is not a directory (or is a symbolic link)");
  if (st.st_uid != ::geteuid())
    throw DosError(err::kPermissionDenied,
                   "socket directory " + dir + " belongs to another user (uid " +
                       std::to_string(static_cast<unsigned long>(st.st_uid)) + ")");
  // Any permission bit for group or others is enough to refuse: 0750 & 077 leaves 050, while 0700
  // leaves 0.
  if ((st.st_mode & 077) != 0)
    throw DosError(err::kPermissionDenied, "socket directory " + dir +
                                               " is open to other users; it must be mode 0700");
}

}  // namespace

void requirePrivateSocketDirectory(const std::string& dir) {
  struct stat st {};
  // lstat looks at a symbolic link itself; stat would follow it and the link test in requireRule
  // could never match.
  if (::lstat(dir.c_str(), &st) != 0) failFromErrno(errno, "cannot examine socket directory " + dir);
  requireRule(dir, st);
}

void preparePrivateSocketDirectory(const std::string& dir) {
  struct stat st {};
  if (::lstat(dir.c_str(), &st) != 0) {
    if (errno != ENOENT) failFromErrno(errno, "cannot examine socket directory " + dir);
    // EEXIST means another process made the entry after the first lstat. The second lstat fetches
    // what is there now, and the rule judges it like any other.
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
      failFromErrno(errno, "cannot create socket directory " + dir);
    if (::lstat(dir.c_str(), &st) != 0) failFromErrno(errno, "cannot examine socket directory " + dir);
    // mkdir honours the umask; what we just made is ours to set exactly.
    if (S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 07777) != 0700) {
      if (::chmod(dir.c_str(), 0700) != 0) failFromErrno(errno, "cannot close socket directory " + dir);
      // Brings the copy in line with the chmod, so requireRule judges the new mode.
      st.st_mode = (st.st_mode & ~07777) | 0700;
    }
  }
  requireRule(dir, st);
}

Peer peerOf(int fd) {
  ucred cred{};
  socklen_t len = sizeof(cred);
  Peer peer;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || len != sizeof(cred)) return peer;
  peer.pid = cred.pid;
  peer.thisUser = cred.uid == ::geteuid();
  return peer;
}

}  // namespace wp
