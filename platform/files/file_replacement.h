#pragma once
// Inside the file layer: a file replaced through a temporary file beside it,
// written whole, flushed and renamed over the file (files.h says what is
// kept: links, owner, group, mode); where a rename would change what the
// file is, the temporary file becomes the restore copy of an in-place
// rewrite (file_in_place.h).

#include <sys/stat.h>
#include <sys/types.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/files/file_descriptors.h"
#include "platform/files/file_stamp.h"
#include "platform/files/trusted_path.h"
#include "platform/system/system_calls.h"

namespace wp::file_layer {

// A replacement being made: the target's state when it was looked at, the
// temporary file, and whether the file is to be rewritten in place.
struct Replacement {
  std::string target;
  // The directory held that the target is in (trusted_path.h), and the
  // target's and the temporary file's names there: every step of the
  // replacement acts by name in that directory.
  std::shared_ptr<const HeldDirectory> dir;
  std::string name;
  std::string tmpName;
  int dirFd() const { return dir->fd.fd; }
  std::optional<struct stat> old;  // nothing: a new file
  std::string tmp;
  bool inPlace = false;
  bool tmpExists = false;
  bool overwriteBegun = false;  // the file itself is being written: the copy must stay
  // Whether what a writer without the lock appended since the read is
  // carried into the new content (file_carry.h) rather than making the
  // file one changed since it was read.
  bool carryAppends = false;
  ino_t newInode = 0;  // the temporary file's, once written
  Fd oldFd;            // the old file, opened at the rename's look
  off_t carriedTo = 0; // how much of it the new content holds
};

// Looks at the file to be replaced: follows links, refuses a directory or a
// file this process may not write.
Replacement prepare(const SystemCalls& sys, const std::string& p);

// Writes the new content to a temporary file beside the target and gives it
// the old file's owner, group and mode. Decides whether the file has to be
// rewritten in place instead (several links, or owner and group that this
// process may not give). Leaves the temporary file open in `fd`.
void writeTemporary(const SystemCalls& sys, Replacement& r, std::string_view content, Fd& fd);

// Removes the temporary file (or the copy, as long as the file itself was
// not touched yet: the write is then as if never begun).
void dropTemporary(const SystemCalls& sys, Replacement& r);

// Renames the temporary file over the target when the target is still the
// file `expect` stamps (looked at after the last step before the rename),
// or, with carryAppends, that file grown: its new bytes are added to the
// temporary file first, and the old file is kept open in oldFd.
bool renameOver(const SystemCalls& sys, Replacement& r, const FileStamp* expect);

// Writes a replacement prepared for `r`: the temporary file, flushed, then
// renamed over the file or, where a rename cannot keep what the file is,
// the restore copy and the rewrite in place; last the directory flush that
// makes the name durable (a failure there is still reported: the new
// content is in place, but the name may not survive a crash). With
// `asRead`, false when the file is no longer the one read: nothing of it
// was changed then.
bool writeReplacement(const SystemCalls& sys, Replacement& r, std::string_view content, const FileStamp* asRead);

}  // namespace wp::file_layer
