#pragma once
// Inside the file layer: the in-place rewrite of a file that a rename would
// change (several hard links; owner and group this process cannot give),
// made crash-safe by its restore copy: the flushed temporary file is renamed
// to ".NAME.varnel-restore" before the file's first byte changes, and
// removed once the file is rewritten and flushed (the recovery rule of
// files.h finishes a rewrite a crash cut short).

#include <sys/stat.h>
#include <sys/types.h>

#include <string>
#include <string_view>

#include "platform/files/file_replacement.h"
#include "platform/files/file_stamp.h"
#include "platform/system/system_calls.h"

namespace wp::file_layer {

// Overwrites `target` in place with `newContent` and flushes it. The room
// for it is taken first without changing the file's size, so a full disk
// fails before the file is touched and no byte beyond the old end is ever
// zeros. `begun` is set once the file's bytes start to change. With
// `expect`, the file is looked at once more after the last step before its
// first byte changes; when it is no longer the file read, nothing is
// written and the result is false; with `carryAppends` a file that only
// grew is rewritten with its new bytes after the new content. With
// `expect`, what is appended while the file is overwritten is kept after
// the new content (file_carry.h).
bool overwriteInPlace(const SystemCalls& sys, const std::string& target, std::string_view newContent,
                      bool* begun = nullptr, const FileStamp* expect = nullptr, bool carryAppends = false);

// Makes the flushed temporary file the complete copy of an in-place
// rewrite (durable under its name before the file itself is touched).
void makeRestoreCopy(const SystemCalls& sys, Replacement& r);

// The in-place rewrite once the copy is durable, then the copy removed.
// False (the copy removed, the file untouched) when the file is no longer
// the one `expect` stamps.
bool finishInPlace(const SystemCalls& sys, Replacement& r, std::string_view content,
                   const FileStamp* expect = nullptr);

}  // namespace wp::file_layer
