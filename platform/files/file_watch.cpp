// Files::watch: the file open for reading, and each look one fstat of it.
#include "platform/files/file_watch.h"

#include <fcntl.h>

#include "platform/files/file_descriptors.h"
#include "platform/files/file_open.h"
#include "platform/files/files.h"

namespace wp {

namespace {

using file_layer::Fd;

bool sameTime(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

class FdWatch : public FileWatch {
 public:
  FdWatch(const SystemCalls& sys, Fd fd, std::string path)
      : sys_(sys), fd_(std::move(fd)), path_(std::move(path)),
        at_(file_layer::statFd(sys_, fd_.fd, path_)), made_(file_layer::stampOf(at_)) {}

  const FileStamp& made() const override { return made_; }

  bool changed() override {
    // A file without a name (replaced or removed, even before the watch's
    // first look) is never the file the name holds now.
    const struct stat now = file_layer::statFd(sys_, fd_.fd, path_);
    return now.st_nlink == 0 || now.st_size != at_.st_size || now.st_nlink != at_.st_nlink || !sameTime(now.st_mtim, at_.st_mtim) ||
           !sameTime(now.st_ctim, at_.st_ctim);
  }

 private:
  SystemCalls sys_;
  Fd fd_;
  std::string path_;
  struct stat at_;
  FileStamp made_;
};

}  // namespace

std::unique_ptr<FileWatch> Files::watch(std::string_view path) {
  const SystemCalls sys{faults_};
  const std::string p = mapPath(path);
  try {
    Fd fd(file_layer::openFile(sys, p, O_RDONLY));
    return std::make_unique<FdWatch>(sys, std::move(fd), p);
  } catch (const DosError& e) {
    if (e.number() == err::kFileNotFound) return nullptr;
    throw;
  }
}

}  // namespace wp
