#pragma once
// The inputs a run reads as a stream (bounded_lines.h): a file of the
// board, read in pieces through the file layer, or the standard input.
// A failed read leaves as DosError with the system's error number.

#include <cstdint>
#include <memory>
#include <string_view>

#include "platform/files/files.h"
#include "platform/text/bounded_lines.h"

namespace wp {

// A file read from its start to the end it had when it was opened (a
// missing one is error 53).
class FileSource : public ByteSource {
 public:
  FileSource(Files& files, std::string_view path);
  std::size_t readSome(char* buf, std::size_t n) override;

 private:
  std::unique_ptr<FileReader> reader_;
  std::int64_t at_ = 0;
};

// A descriptor read until it ends (the standard input: a pipe, a terminal,
// a file), through the system-call seam.
class DescriptorSource : public ByteSource {
 public:
  explicit DescriptorSource(int fd = 0, SystemFaults* faults = nullptr) : fd_(fd), faults_(faults) {}
  std::size_t readSome(char* buf, std::size_t n) override;

 private:
  int fd_;
  SystemFaults* faults_;
};

}  // namespace wp
