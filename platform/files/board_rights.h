#pragma once
// What the file layer trusts on a board that others may write: the rules
// that keep a program (run by root, or by another user than the board's
// owner) within what the board's owner could do. "The owners" of a file are
// the owners of the directories its path is looked up in, the directories
// of the links followed included: any of them could have put a name there
// that leads elsewhere, so the file must be within the rights of each.
//
//  - A symbolic link in a directory that others than its owner may write
//    (group- or world-writable) is followed only when the link belongs to
//    the directory's owner or to this process's user: the kernel's
//    protected_symlinks rule, kept whatever the system's setting (and for
//    group-writable directories too, not only sticky world-writable ones).
//  - A file opened to read or write for the board must be one each owner
//    could read or write by its permission bits (an owner's groups from the
//    user database; root could do anything), and a new file must be made
//    where each could make it. The rights of this process's own user are
//    the system's to judge. A file of this process's own user, with no
//    other name, reached through no link and in a directory each owner may
//    write, is the board's file too (a report the program made).
//  - Every directory on the way to such a file, the directories of the
//    links followed included, must be one each owner could search: a file
//    in a closed directory is not the owners' to read, whatever its own
//    bits say. The board's owner (the owner of the directory a Files works
//    from) is always among the owners, so a path the board's settings name
//    outside the board leads only where that owner could go.
//  - A restore copy is trusted only when it is a plain file with one name,
//    owned by the file's owner or by a user the file's permission bits let
//    write it (whoever made an in-place rewrite could write the file).
// Refusals are the caller's: error 70, Permission denied.

#include <sys/stat.h>
#include <sys/types.h>

#include <optional>
#include <vector>

namespace wp {

// Create: a new name in a directory; Search: a directory passed on the way.
enum class Want { Read, Write, Create, Search };

// Whether `uid` (with its groups: this process's own for its own user, the
// user database's for any other) may read or write a file of these
// permission bits, or make a name in a directory of them. Root may always.
bool userMay(uid_t uid, const struct stat& st, Want want);

// The link rule: `link` (lstat) found in the directory `dir`.
bool linkTrusted(const struct stat& dir, const struct stat& link);

// Whether opening `file` for `want` stays within the rights of `owners`,
// the owners of the directories its path was looked up in (the directories
// of every link followed too): each of them could do it, but for this
// process's own user, whom the system judges. For Want::Create, `file` is
// the directory the new name goes in.
// `dir` is the directory the file is in, when known: a file of this
// process's own user there is the board's own (a report it made) only when
// each owner may make names in that directory.
bool withinOwnersRights(const std::vector<uid_t>& owners, const struct stat& file, bool throughLink, Want want,
                        const struct stat* dir = nullptr);

// The owner of the board whose files this thread's calls are for, while a
// scope is held: a Files holds one around each of its operations.
class BoardOwnerScope {
 public:
  explicit BoardOwnerScope(std::optional<uid_t> owner);
  ~BoardOwnerScope();
  BoardOwnerScope(const BoardOwnerScope&) = delete;
  BoardOwnerScope& operator=(const BoardOwnerScope&) = delete;

 private:
  std::optional<uid_t> saved_;
};
std::optional<uid_t> currentBoardOwner();

// The copy rule: `copy` (fstat of the copy opened without following links)
// for the file `file`.
bool restoreCopyTrusted(const struct stat& copy, const struct stat& file);

}  // namespace wp
