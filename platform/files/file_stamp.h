#pragma once

#include <cstdint>

namespace wp {

// What a file was when it was read: enough to tell, before a file is
// replaced or read again, whether it is still the same file with the same
// content (device and inode name the file, size and modification time its
// content). The parts of the file layer share it without their face.
struct FileStamp {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::int64_t size = -1;
  std::int64_t mtimeNs = 0;
  bool operator==(const FileStamp&) const = default;
};

}  // namespace wp
