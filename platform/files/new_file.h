#pragma once
// A file written from its start in pieces, for a writer that must not hold
// the whole content in memory (a download of a hundred megabytes): made by
// Files::create(), filled by write(), then finish() flushes it to disk,
// gives it the modification time asked for and closes it. Each call is a
// step of the fault seam ("write", "flush", "time", "close").
//
// A NewFile that goes before finish() succeeded removes its file: a part
// written is never left behind by a failure, a stop or an exception. Only
// a kill leaves it, under the name its writer chose for that (a scratch
// name the next run removes).
//
// Unlike replace(), no signal is held while it is written: a long download
// must stay stoppable, and the owner of the scratch name is the one to
// clear it.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/system/system_calls.h"

namespace wp {

class NewFile {
 public:
  NewFile(const SystemCalls& sys, std::string path, int fd) : sys_(sys), path_(std::move(path)), fd_(fd) {}
  ~NewFile();
  NewFile(const NewFile&) = delete;
  NewFile& operator=(const NewFile&) = delete;

  // Appends bytes; DosError on a failure (a full disk is error 61).
  void write(std::string_view bytes);
  std::int64_t size() const { return size_; }
  // Flushes the content to disk, sets the modification time (seconds since
  // the epoch) when one is given, and closes the file, which then stays.
  void finish(std::optional<std::int64_t> modifiedSeconds);
  // The machine path of the file.
  const std::string& path() const { return path_; }

 private:
  SystemCalls sys_;
  std::string path_;
  int fd_;
  std::int64_t size_ = 0;
  bool finished_ = false;
};

}  // namespace wp
