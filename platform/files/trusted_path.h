#pragma once
// Inside the file layer: the way to a file of the board, walked from
// directories held open, with the board's rules (board_rights.h) on the way.
//
// Each directory of a path is opened from the one before it (openat with
// O_PATH | O_DIRECTORY | O_NOFOLLOW, one name at a time), and the file is
// then opened, made, renamed or removed by its name in the directory held
// (openat, renameat, unlinkat): the directory a check looked at is the one
// the operation acts in, so nothing swapped meanwhile (a directory exchanged
// for a link to another) can move a read or a write elsewhere. Every
// symbolic link met, in the path's directories or at its end, is judged by
// the link rule in the directory that holds it (error 70 for one not
// trusted) and followed from there. The owners of the directories whose
// names were looked up, and every directory passed, are what a file reached
// that way must stay within (checkOwnersRights).
//
// Held once per run. The directories walked stay open (a small cache of the
// process, shared by its Files), with what their walk found. A later path
// through the same directory costs one look at the directory's stamp (its
// name in the directory it was found in: device, inode, owner, group, mode),
// and the walk is made again only when that changed; so an operation costs
// the same few calls whatever the depth of the board's path. A relative path
// is looked up from the working directory as it is at each look.

#include <sys/stat.h>
#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/files/board_rights.h"
#include "platform/files/file_descriptors.h"
#include "platform/system/system_calls.h"

namespace wp::file_layer {

// A directory held open, and what its walk found.
struct HeldDirectory {
  Fd fd;             // O_PATH | O_DIRECTORY
  std::string path;  // the path it was walked by
  struct stat st{};  // the directory itself
  // The owners of the directories its names were looked up in.
  std::vector<uid_t> owners;
  // Every directory passed on the way, itself last.
  std::vector<struct stat> way;
  bool throughLink = false;
  // The stamp's look: `name` in `parent`, or in the working directory, or
  // (neither) the held directory itself.
  Fd parent;
  bool inWorkingDirectory = false;
  std::string name;
};

struct PathWalk {
  // Where the path leads, every link followed (the path as given when none
  // was). Its last part may not exist.
  std::string target;
  bool throughLink = false;
  // The owners of the directories the walk looked names up in.
  std::vector<uid_t> owners;
  // The directory that holds the target, and the target's name in it.
  std::shared_ptr<const HeldDirectory> dir;
  std::string name;
  // The directories of the links followed, and `dir`: the ways whose
  // directories each owner must be able to search.
  std::vector<std::shared_ptr<const HeldDirectory>> passed;
  int dirFd() const { return dir->fd.fd; }
};

// Walks `path` inside a step that already holds it: its directories held,
// a link at its end followed. A missing directory on the way is error 76.
PathWalk walkPath(Sys s, const std::string& path);
// The same as a step of its own ("stat").
PathWalk followLinks(const SystemCalls& sys, const std::string& path);
// The directories of `path` held, but its last name not followed (the
// name itself is acted on: a removal, the lock file).
PathWalk walkToName(Sys s, const std::string& path);
// When the name `walk` ends at is a symbolic link: judges it by the link
// rule (error 70), follows it (walk then ends where it leads, the owners and
// ways of both kept) and returns true; `links` counts the links followed.
bool followLinkAtEnd(Sys s, PathWalk& walk, int& links);
// Lets go of every directory held: for a process that takes on another
// user, whose rights the directories root opened must not outlast.
void forgetHeldDirectories();
// The stat of what `path` names (not following a link at the end once
// followed by the link rule), its directories walked and held, and `walked`
// (when given) set to the walk; false when it or a directory on the way is
// missing.
bool statOnWay(Sys s, const std::string& path, struct stat& st, PathWalk* walked = nullptr);
// Removes the name `path` ends at from its directory, walked and held; for
// a clean-up: never throws, -1 (errno set) on any failure.
int unlinkOnWay(Sys s, const std::string& path) noexcept;
// `path` as a directory, held.
std::shared_ptr<const HeldDirectory> holdDirectory(Sys s, const std::string& path);

// Refuses (error 70) a file `st` reached by `walk` and opened for `want`
// beyond the rights of the owners of its way (withinOwnersRights, with the
// board's owner among them) or on a way one of them could not search; for
// Want::Create (st null), a new file made in walk.dir.
void checkOwnersRights(Sys s, const PathWalk& walk, const struct stat* st, Want want);

// Refuses a file that is not a regular file (a FIFO, a device, a socket:
// error 75, the message naming what it is; a directory: error 75 too).
void requireRegular(const struct stat& st, const std::string& path);

}  // namespace wp::file_layer
