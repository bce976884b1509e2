#pragma once
// Inside the file layer: what a writer that takes no lock (the board
// software) appended to a file after a program read it, carried into the
// file's new content, so that a replacement loses such an append only when
// it lands in the last instant.
//
// A file that still has the inode it was read with and only grew was
// appended to: the board software appends, its rewrites are renames (a new
// inode, which the stamp check catches). The bytes beyond the size read are
// taken as they stand, whole lines or not; what a writer adds later still
// follows them.
//  - Through a temporary file: just before the rename the file as it is is
//    opened (the same step as the rename); when it only grew, the bytes
//    beyond the size read are added to the flushed temporary file. That
//    descriptor is kept: what reaches the old inode after the rename (a
//    writer that opened it before) is appended to the new file once the
//    name is durable.
//  - In place: the grown part is read before the first byte changes and
//    written after the new content; what is appended while the file is
//    overwritten lands beyond the new content and is moved down to follow
//    it before the file is cut to its length.

#include <sys/stat.h>
#include <sys/types.h>

#include <string>
#include <string_view>

#include "platform/files/file_replacement.h"
#include "platform/files/file_stamp.h"
#include "platform/system/system_calls.h"

namespace wp::file_layer {

// True when `now` is the file `asRead` stamps, grown and otherwise the same
// inode.
bool onlyGrew(const struct stat& now, const FileStamp& asRead);

// The bytes of the open file `fd` from `from` to `to` (fewer when it ends
// before).
std::string readRange(Sys s, int fd, off_t from, off_t to, const std::string& path);

// Writes all of `bytes` to the open `fd` at its offset (at its end when it
// was opened O_APPEND), within the one step that `s` belongs to.
void writeAllIn(Sys s, int fd, std::string_view bytes, const std::string& path);

// Adds `bytes` at the end of the closed temporary file of `r`, flushed.
void addToTemporary(Sys s, const Replacement& r, const std::string& bytes);

// After the rename of `r` and its directory's flush: what reached the old
// inode since the rename's look is appended to the new file, when the name
// is still the new file. Best effort: the replacement itself is done.
void carryLateAppends(const SystemCalls& sys, Replacement& r);

}  // namespace wp::file_layer
