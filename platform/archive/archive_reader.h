#pragma once
// The members of a ZIP archive read in order, each as a stream of bytes, with
// nothing unpacked to disk. The archive format is libarchive's; this is the
// only place that knows it.
//
// The archive's central directory (at its end) is read first, so an archive
// cut short is refused when it is opened, before any of it is used. A
// member's data is checked as it is read (decompression and checksum), so a
// damaged member fails at the latest when its last byte is read, never
// silently. Every failure leaves as DosError whose message names the archive:
// the system's error number when the file cannot be opened or read, error 57
// when it is not a ZIP archive, is cut short or damaged.
//
// One reader is used by one thread at a time.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

struct archive;  // libarchive's

namespace wp {

class ArchiveReader {
 public:
  // Opens the archive at `path`; messages name it as `name` (the path when
  // empty), the way the user gave it.
  explicit ArchiveReader(const std::string& path, std::string name = {});
  ~ArchiveReader();
  ArchiveReader(const ArchiveReader&) = delete;
  ArchiveReader& operator=(const ArchiveReader&) = delete;

  // Moves to the next member (the first one on the first call), passing over
  // what is left of the current one without decompressing it. False after the
  // last member. `name` is the member's path in the archive.
  bool nextMember(std::string& name);
  // Up to n bytes of the current member into `to`; 0 at its end.
  std::size_t read(char* to, std::size_t n);

  const std::string& name() const { return name_; }

 private:
  [[noreturn]] void fail(std::string_view what);
  std::string name_;
  ::archive* archive_ = nullptr;
  bool inMember_ = false;
};

// True when the bytes a file starts with are those of a ZIP archive (a local
// member header, or the end record of an empty archive).
bool startsLikeZipArchive(std::string_view firstBytes);

}  // namespace wp
