#pragma once
// Inside the file layer: the names of the files a write leaves beside the
// file it writes, and how a directory entry is told to be one of them.

#include <sys/stat.h>
#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>

namespace wp::file_layer {

// The temporary files of replace() are ".NAME.varnel-XXXXXX" (six letters
// or digits); the complete copy of an in-place rewrite is
// ".NAME.varnel-restore". No board file is named so, and the leading dot
// keeps them out of every listing of the board's files by extension.
constexpr std::string_view kTempMark = ".varnel-";
constexpr std::string_view kRestoreSuffix = "restore";

// The name of the restore copy of `target`, beside it.
std::string restoreNameOf(const std::string& target);

// The start of every temporary file name of `path`: ".NAME.varnel-".
std::string temporaryStemOf(const std::string& path);

// What a directory entry is among our leftovers: the name of the file it
// belongs to, and whether it is a complete copy (restore) or a temporary
// file. Nothing for any other name.
struct Leftover {
  std::string file;
  bool restore = false;
};

std::optional<Leftover> leftoverOf(std::string_view name);

}  // namespace wp::file_layer
