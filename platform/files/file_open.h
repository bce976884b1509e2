#pragma once
// Inside the file layer: every opening of a file of the board, for reading
// or for writing, is here (the file itself, a new temporary file beside it,
// the lock file), so what is checked before a file is opened is checked in
// one place. Each open is a step of the fault seam.

#include <sys/stat.h>
#include <sys/types.h>

#include <string>
#include <string_view>

#include "platform/system/system_calls.h"

namespace wp::file_layer {

// Opens an existing (or, with O_CREAT, new) file that must not be a
// directory. Links are followed by the link rule, and the file opened (or
// the directory a link makes it in) must be within the rights of the owner
// of the directory that names it (board_rights.h; error 70 otherwise); the
// file is opened without following a link at its end, so none can be put
// there meanwhile. O_TRUNC cuts the file only once it has passed.
int openFile(const SystemCalls& sys, const std::string& path, int flags);

// Creates a new temporary file beside `path` for its replacement, with
// `mode` less the umask, and sets `tmp` to its name.
int createTemporary(Sys s, const std::string& path, mode_t mode, std::string& tmp);

// Opens the board's lock file (made when missing; read-only when it exists
// but may not be written, as flock needs no write access), never through a
// link: a link at its name (which no program makes) is taken away and a
// plain lock file made in its place, so a link planted there can neither
// make a file elsewhere nor keep the board from being locked. `created`
// tells a lock file made here.
int openLockFile(const SystemCalls& sys, const std::string& p, bool& created);

}  // namespace wp::file_layer
