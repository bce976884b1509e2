#include "platform/files/new_file.h"

#include <fcntl.h>

#include "platform/files/file_descriptors.h"
#include "platform/files/file_open.h"
#include "platform/files/files.h"

namespace wp {

using namespace file_layer;

NewFile::~NewFile() {
  if (finished_) return;
  if (fd_ >= 0)
    sys_.bestEffort("close", path_, "the file is removed next: nothing written to it counts",
                    [&](Sys s) { return s.close(fd_); });
  sys_.bestEffort("remove", path_, "a part left by a failure is the writer's scratch name, cleared by its next run",
                  [&](Sys s) { return s.unlink(path_); });
}

void NewFile::write(std::string_view bytes) {
  writeAll(sys_, fd_, bytes, path_);
  size_ += static_cast<std::int64_t>(bytes.size());
}

void NewFile::finish(std::optional<std::int64_t> modifiedSeconds) {
  fsyncChecked(sys_, fd_, path_);
  if (modifiedSeconds) {
    const timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(*modifiedSeconds), 0}};
    if (sys_.step("time", path_, [&](Sys s) { return s.futimens(fd_, times); }) != 0) fail(errno, "time", path_);
  }
  Fd fd(fd_);
  fd_ = -1;
  closeChecked(sys_, fd, path_);
  finished_ = true;
}

std::unique_ptr<NewFile> Files::create(std::string_view path) {
  const SystemCalls sys{faults_};
  const std::string p = mapPath(path);
  checkWritable(sys, p);
  const int fd = openFile(sys, p, O_WRONLY | O_CREAT | O_TRUNC);
  return std::make_unique<NewFile>(sys, p, fd);
}

void Files::rename(std::string_view from, std::string_view to) {
  const SystemCalls sys{faults_};
  const std::string f = mapPath(from), t = mapPath(to);
  checkWritable(sys, t);
  if (sys.step("rename", t, [&](Sys s) { return s.rename(f, t); }) != 0) fail(errno, "rename", t);
  fsyncDirectory(sys, parentOf(t));
}

std::optional<FileStamp> Files::stamp(std::string_view path) {
  const SystemCalls sys{faults_};
  const std::string p = mapPath(path);
  struct stat st{};
  if (sys.step("stat", p, [&](Sys s) { return s.stat(p, &st); }) != 0) {
    if (errno == ENOENT) return std::nullopt;
    fail(errno, "stat", p);
  }
  if (!S_ISREG(st.st_mode)) throw DosError(err::kPathFileAccessError, "not a plain file: " + p);
  return stampOf(st);
}

void Files::removeDurably(std::string_view path) {
  const SystemCalls sys{faults_};
  const std::string p = mapPath(path);
  if (sys.step("remove", p, [&](Sys s) { return s.unlink(p); }) != 0) fail(errno, "remove", p);
  fsyncDirectory(sys, parentOf(p));
}

}  // namespace wp
