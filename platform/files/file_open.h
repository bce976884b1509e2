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

// Opens an existing (or, with O_CREAT, new) regular file (anything else is
// refused, error 75, without waiting on it: it is opened non-blocking). Its
// directories are walked and held (trusted_path.h), links followed by the
// link rule, and the file opened (or the directory a link makes it in) must
// be within the rights of the owners of its way (board_rights.h; error 70
// otherwise); the file is opened by its name in the directory held, without
// following a link at its end, so none can be put there meanwhile. Opened
// for writing, root is refused a file without any write bit. O_TRUNC cuts
// the file only once it has passed. A file made here is settled as
// settleNewFile says. The moment "walked" falls between the walk and the
// open.
int openFile(const SystemCalls& sys, const std::string& path, int flags);
// The same, setting `st` to the fstat of the file opened (taken for the
// checks, so a reader needs no look of its own).
int openFile(const SystemCalls& sys, const std::string& path, int flags, struct stat& st);

// Creates a new temporary file beside `path` (in the directory held as
// `dirFd`) for its replacement, with `mode` less the umask, and sets `tmp`
// to its path and `tmpName` to its name in that directory.
int createTemporary(Sys s, int dirFd, const std::string& path, mode_t mode, std::string& tmp,
                    std::string& tmpName);

// Opens the board's lock file (made when missing; read-only when it exists
// but may not be written, as flock needs no write access), never through a
// link: a link at its name (which no program makes) is taken away and a
// plain lock file made in its place, so a link planted there can neither
// make a file elsewhere nor keep the board from being locked. `created`
// tells a lock file made here, which is settled as settleNewFile says by the
// directory held.
int openLockFile(const SystemCalls& sys, const std::string& p, bool& created);

}  // namespace wp::file_layer
