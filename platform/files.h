#pragma once
// The file layer: every file operation of the programs goes through here, and
// every failure leaves as DosError with the system's error number (see
// errorNumberFromErrno). No file stays open between calls, so "close all
// files" is always already true.
//
// Paths. The programs use DOS-style paths taken from PARMS.ZQ; every
// operation maps its path onto this machine first (dos_path.h), relative
// paths against the base directory given at construction.
//
// Errors beyond the errno table: a missing file in an existing directory is
// 53, a missing directory on the way to it is 76; a directory named where a
// file is expected is 75. readAll() holds at most 1 GiB (error 14 above).
//
// Rewriting. replace() writes the new content whole to a temporary file in
// the same directory, flushes it to disk, and renames it over the old file,
// keeping the old file's permission bits. A crash, a kill or a full disk
// leaves either the old file or the new one, never a file cut short. The
// terminal signals (SIGINT, SIGTERM, SIGHUP, SIGQUIT) are held while a
// temporary file exists and while an append writes, so a signal never
// leaves a temporary file or half an append behind.
//
// Faults. A Files may be given a FileFaults at construction: it is asked
// before every low-level step (open, read, write, flush, chmod, close,
// rename, remove, stat, directory scan) and may make that step fail as if
// the system had returned an errno value. Tests own such plans
// (testing/fault_plan.h); the programs give none.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace wp {

// What a Files asks before each low-level step.
class FileFaults {
 public:
  virtual ~FileFaults() = default;
  // 0 lets the step run; anything else is the errno value it fails with.
  virtual int beforeStep(std::string_view what, std::string_view path) = 0;
};

class Files {
 public:
  explicit Files(std::string baseDir = ".", FileFaults* faults = nullptr);

  // The machine path a DOS-style path stands for (dos_path.h).
  std::string resolve(std::string_view path) const;

  // True when the path names an existing plain file.
  bool exists(std::string_view path);
  // The size of an existing file; error 53 when it is missing.
  std::int64_t size(std::string_view path);

  // The whole content; error 53 when missing. Error 14 when the file is too
  // large to hold in memory.
  std::string readAll(std::string_view path);
  // The whole content; a missing file is created empty first.
  std::string readOrCreate(std::string_view path);

  // Atomically replaces (or creates) the file with exactly `content`.
  void replace(std::string_view path, std::string_view content);
  // Appends bytes at the end, creating the file when missing; the bytes are
  // on disk when the call returns.
  void append(std::string_view path, std::string_view bytes);
  // Writes a scratch file whole (created, or emptied first), in place and
  // without flushing it to disk: for copies whose loss in a crash costs
  // nothing, such as the sorter's SORT.WP. A failed write removes the file,
  // so no short copy is left behind.
  void writeScratch(std::string_view path, std::string_view content);
  // Creates the file empty when missing; leaves an existing one alone.
  void touch(std::string_view path);
  // Deletes a file; error 53 when it is missing.
  void remove(std::string_view path);

  // True when the path names an existing directory.
  bool isDirectory(std::string_view path);
  // The names of the plain files in a directory (a symbolic link to one
  // counts; subdirectories and other entries do not), in byte order. Error
  // 76 when the directory is missing.
  std::vector<std::string> fileNamesIn(std::string_view dir);

  // A file opened for reading in pieces (a lookup file far larger than any
  // piece). Closed when the object goes; it must not outlive its Files.
  class Reader {
   public:
    virtual ~Reader() = default;
    virtual std::int64_t size() const = 0;
    // Reads up to n bytes at offset; fewer only at the end of the file.
    virtual std::string readAt(std::int64_t offset, std::size_t n) = 0;
  };
  // Opens for reading; with createIfMissing a missing file is created empty.
  std::unique_ptr<Reader> openReader(std::string_view path, bool createIfMissing);

 private:
  std::string baseDir_;
  FileFaults* faults_;
};

}  // namespace wp
