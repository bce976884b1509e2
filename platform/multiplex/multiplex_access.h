#pragma once
// Who may answer and who may call on the multiplex sockets: the one home of
// the socket directory's rule and of the peer check, for the client
// (multiplex.cpp) and the service side (multiplex_service.cpp) alike.
//
// The socket directory may hold only sockets this user put there: it must
// be a real directory (not a symbolic link), owned by this user, with no
// permission bits for group or others. A peer counts only when it runs as
// this user (SO_PEERCRED).

#include <string>
#include <sys/types.h>

#include "platform/system/system_calls.h"

namespace wp {

// Throws DosError 70 saying why when `dir` breaks the rule (76 or the
// system's number when it cannot be examined, 53 when it is missing).
void requirePrivateSocketDirectory(SystemCalls sys, const std::string& dir);
// The service's side: a missing `dir` is created closed to others (0700,
// whatever the umask), then the rule is required as above.
void preparePrivateSocketDirectory(SystemCalls sys, const std::string& dir);

// The peer of a connected Unix socket: its process and whether it runs as
// this user. A peer whose credentials cannot be read is not this user.
struct Peer {
  pid_t pid = 0;
  bool thisUser = false;
};
// `subject` names the socket for the fault plan.
Peer peerOf(SystemCalls sys, int fd, const std::string& subject);

}  // namespace wp
