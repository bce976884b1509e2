#pragma once
// The files of the set read ahead of the run and sorted on other cores
// (sort_pipeline.h), so that the next files are sorted while the earlier
// ones are written and flushed. The run takes the names in visiting order,
// one at a time, exactly as it would visit them; only the reads come
// earlier. Every read is made on the calling thread, in that order, so the
// run's steps are the same on every machine.
//
// A read ahead is made under the board lock (the caller's `holdLock`), and
// the run may let the lock go between two runs of files before it writes
// a file read ahead: the stamp of the read is then what the batch checks
// before the rename, as for any writer without the lock, and a file
// changed meanwhile is sorted again.

#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/wp_file_set.h"
#include "platform/files/files.h"
#include "sorter/sort_pipeline.h"

namespace wp {

class ReadAhead {
 public:
  // One name of the set.
  struct File {
    const WpFileRef* ref = nullptr;
    bool present = false;  // the file exists: it was read
    FileStamp asRead;
    std::shared_ptr<const std::string> text;
    std::future<SortedFile> sorted;
    // The error of its existence check, its lock or its read: reported when
    // the run reaches this name, so the files before it are handled first.
    std::exception_ptr failed;
  };

  // `holdLock(path)` makes sure the board lock is held before a White Pages
  // file is read; true when it had to take it (and may have waited for
  // another program, which may have removed the file meanwhile).
  ReadAhead(Files& files, const std::vector<WpFileRef>& set, std::function<bool(const std::string&)> holdLock);

  // The next name of the set in visiting order, after reading ahead as far
  // as the bounds allow; nothing after the last.
  std::optional<File> next();

 private:
  // At most this many names and this many bytes are read ahead; what a run
  // reads does not depend on the machine.
  static constexpr std::size_t kFiles = 16;
  static constexpr std::size_t kBytes = std::size_t{64} << 20;

  void fill();
  void read(File& file);

  Files& files_;
  const std::vector<WpFileRef>& set_;
  std::function<bool(const std::string&)> holdLock_;
  SortPipeline pipeline_{SortPipeline::workersHere()};
  std::deque<File> ahead_;
  std::size_t next_ = 0;   // the next name to read
  std::size_t bytes_ = 0;  // of the texts read ahead
  bool failed_ = false;    // a read failed: nothing further is read
};

}  // namespace wp
