#pragma once
// Acting as the board's owner. A program run by root on a board whose
// directory belongs to another user takes on that user's identity before it
// touches the board, the way cron runs a user's jobs and logrotate's `su`
// directive rewrites a user's logs: the groups of the owner (from the user
// database, or the directory's group alone when the owner has no entry
// there), then the directory's group as real, effective and saved group,
// then the owner as real, effective and saved user. Each step is checked,
// and so is the result: no id is left as it was and root cannot be taken
// back. So whatever a user who writes the board's directories plants there
// (links, copies, a lock file), the program reaches only what that user
// could reach.
//
// A board whose directory belongs to root, or a program not run as root,
// is left as it is. A failure is DosError 70 (Permission denied): the
// program must not go on as root then.

#include <string>

namespace wp {

// Takes on the owner and group of `boardDir` when running as root and the
// directory belongs to another user.
void actAsBoardOwner(const std::string& boardDir);

}  // namespace wp
