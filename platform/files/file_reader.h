#pragma once

#include <cstdint>
#include <string>

namespace wp {

// A file open for reading in pieces (Files::openReader): its size when it was
// opened and the bytes at any offset, for a reader that must not hold a large
// file whole.
class FileReader {
 public:
  virtual ~FileReader() = default;
  virtual std::int64_t size() const = 0;
  // Reads up to n bytes at offset; fewer only at the end of the file.
  virtual std::string readAt(std::int64_t offset, std::size_t n) = 0;
};

}  // namespace wp
