#pragma once
// Inside the file layer: the way to a file of the board, looked up name by
// name as the system would, with the board's rules (board_rights.h) on the
// way. Every symbolic link met, in the path's directories or at its end, is
// judged by the link rule in the directory that holds it (error 70 for one
// not trusted); the owners of the directories whose names were looked up
// are the ones whose rights a file reached that way must stay within.

#include <sys/stat.h>
#include <sys/types.h>

#include <string>
#include <vector>

#include "platform/files/board_rights.h"
#include "platform/system/system_calls.h"

namespace wp::file_layer {

struct PathWalk {
  // Where the path leads, every link followed (the path as given when none
  // was). Its last part, or a directory on the way, may not exist.
  std::string target;
  bool throughLink = false;
  // The owners of the directories the walk looked names up in.
  std::vector<uid_t> owners;
};

// Walks `path` inside a step that already holds it.
PathWalk walkPath(Sys s, const std::string& path);
// The same as a step of its own ("stat").
PathWalk followLinks(const SystemCalls& sys, const std::string& path);

// Refuses (error 70) a file `st` reached by `walk` and opened for `want`
// beyond the rights of the owners of its way (withinOwnersRights), or, for
// Want::Create (st null), a new file made at walk.target.
void checkOwnersRights(Sys s, const PathWalk& walk, const struct stat* st, Want want);

}  // namespace wp::file_layer
