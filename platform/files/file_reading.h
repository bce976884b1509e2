#pragma once
// Inside the file layer: reading a file whole, and a file read in pieces.

#include <sys/stat.h>
#include <sys/types.h>

#include <string>
#include <memory>
#include <string_view>

#include "platform/files/file_descriptors.h"
#include "platform/files/file_reader.h"
#include "platform/files/file_stamp.h"
#include "platform/system/system_calls.h"

namespace wp::file_layer {

// The whole content of `p`, opened with O_RDONLY | `flags` (O_CREAT makes a
// missing file empty first); `stamp`, when given, is the file as read (its
// size -2 when the file grew or shrank while read). Error 14 above 1 GiB or
// when memory runs out.
std::string readWhole(const SystemCalls& sys, const std::string& p, int flags, FileStamp* stamp);

// The same for the file open as `fd`, as `st` (its fstat) gives it.
std::string readOpened(const SystemCalls& sys, Fd& fd, const struct stat& st, const std::string& p,
                       FileStamp* stamp);

// A Files::Reader on the open descriptor `fd` (taken over) of a file of
// `size` bytes.
std::unique_ptr<FileReader> readerOn(const SystemCalls& sys, int fd, std::int64_t size, std::string path);

}  // namespace wp::file_layer
