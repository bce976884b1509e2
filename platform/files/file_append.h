#pragma once
// Inside the file layer: appending, and taking back an append that failed,
// so a file never ends in half of what was appended.

#include <sys/stat.h>
#include <sys/types.h>

#include <string>
#include <string_view>

#include "platform/files/file_descriptors.h"
#include "platform/system/system_calls.h"

namespace wp::file_layer {

// Takes an append back to the size the file had before it.
void takeBack(const SystemCalls& sys, int fd, off_t sizeBefore, const std::string& p);

// Writes `bytes` at the end of `p` (made when missing), not yet flushed, and
// gives the file open, with the size it had before in `sizeBefore`. A
// failure takes back the part that was written, so the file never ends in
// half a line.
Fd appendUnflushed(const SystemCalls& sys, const std::string& p, std::string_view bytes, off_t& sizeBefore);

// A kill can stop a long append halfway through a line, where nothing can
// take it back. The file a Batch appends to is written by batches only,
// under the board lock, in whole lines, and a batch replaces its files only
// once its append is flushed: a last line without its line end is the start
// of an append whose files were never replaced, and still hold every line
// of it. That part is taken away, so the next append starts on a line of
// its own.
void dropCutLastLine(const SystemCalls& sys, const std::string& p);

// Appends and flushes; a failure takes back the part that was written.
void appendFlushed(const SystemCalls& sys, const std::string& p, std::string_view bytes);

}  // namespace wp::file_layer
