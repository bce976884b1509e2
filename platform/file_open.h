#pragma once
// Inside the file layer: every opening of a file of the board, for reading
// or for writing, is here (the file itself, a new temporary file beside it,
// the lock file), so what is checked before a file is opened is checked in
// one place. Each open is a step of the fault seam.

#include <sys/stat.h>
#include <sys/types.h>

#include <string>
#include <string_view>

#include "platform/system_calls.h"

namespace wp::file_layer {

// Opens an existing (or, with O_CREAT, new) file that must not be a
// directory.
int openFile(const SystemCalls& sys, const std::string& path, int flags);

// Creates a new temporary file beside `path` for its replacement, with
// `mode` less the umask, and sets `tmp` to its name.
int createTemporary(Sys s, const std::string& path, mode_t mode, std::string& tmp);

// Opens the board's lock file (made when missing; read-only when it exists
// but may not be written, as flock needs no write access).
int openLockFile(const SystemCalls& sys, const std::string& p);

}  // namespace wp::file_layer
