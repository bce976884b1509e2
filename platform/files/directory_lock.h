#pragma once
// One writer at a time on a directory, without a file of its own in it: an
// exclusive flock() on the directory itself, taken at once or not at all
// (a second run does not wait for the first, it says so and ends). Held
// while the DirectoryLock lives; the system lets it go when the process
// ends, however it ends, so no stale lock outlives a killed run.

#include <optional>
#include <string>
#include <utility>

#include "platform/system/system_calls.h"

namespace wp {

class DirectoryLock {
 public:
  DirectoryLock(DirectoryLock&& other) noexcept : sys_(other.sys_), fd_(other.fd_) { other.fd_ = -1; }
  DirectoryLock& operator=(DirectoryLock&& other) noexcept {
    std::swap(fd_, other.fd_);
    std::swap(sys_, other.sys_);
    return *this;
  }
  ~DirectoryLock();

  // The lock on `dir`, or nothing when another process holds it. With
  // `make`, a missing directory is made first (its parents too, 0777 less
  // the umask). DosError when the directory cannot be had (not a
  // directory, not readable, not to be made).
  static std::optional<DirectoryLock> tryTake(const SystemCalls& sys, const std::string& dir, bool make);

 private:
  DirectoryLock(const SystemCalls& sys, int fd) : sys_(sys), fd_(fd) {}
  SystemCalls sys_;
  int fd_;
};

}  // namespace wp
