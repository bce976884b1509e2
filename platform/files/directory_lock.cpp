/*
 * Ties an exclusive flock() on a directory's descriptor to the life of an object. tryTake() first
 * makes missing directories if asked, then opens the directory and gives the descriptor to a
 * DirectoryLock before trying the lock. The destructor therefore closes it when the lock is
 * refused too.
 */
#include "platform/files/directory_lock.h"

#include "platform/files/file_descriptors.h"

namespace wp {

using namespace file_layer;

DirectoryLock::~DirectoryLock() {
  // A moved-from lock holds -1 and has nothing to close.
  if (fd_ < 0) return;
  sys_.bestEffort("close", "", "closing lets the lock go, and nothing was written through it",
                  [&](Sys s) { return s.close(fd_); });
}

namespace {

// Makes `dir` and the directories missing on the way to it.
void makeDirectories(const SystemCalls& sys, const std::string& dir) {
  struct stat st{};
  if (dir.empty() || sys.step("stat", dir, [&](Sys s) { return s.stat(dir, &st); }) == 0) return;
  if (errno != ENOENT) return;  // the open that follows names the reason
  // Trailing slashes are skipped to find the parent: "a/b/" gives "a". A single name, or one
  // directly under "/", has no parent to make.
  const std::size_t slash = dir.find_last_not_of('/') == std::string::npos ? std::string::npos
                                                                            : dir.rfind('/', dir.find_last_not_of('/'));
  if (slash != std::string::npos && slash > 0) makeDirectories(sys, dir.substr(0, slash));
  // EEXIST is accepted because another process may make the directory after the stat above.
  if (sys.step("mkdir", dir, [&](Sys s) { return s.mkdir(dir, 0777); }) != 0 && errno != EEXIST)
    fail(errno, "mkdir", dir);
}

}  // namespace

std::optional<DirectoryLock> DirectoryLock::tryTake(const SystemCalls& sys, const std::string& dir, bool make) {
  if (make) makeDirectories(sys, dir);
  const int fd = sys.step("open", dir, [&](Sys s) { return s.open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
  if (fd < 0) fail(errno, "open", dir);
  DirectoryLock lock(sys, fd);
  if (sys.step("lock", dir, [&](Sys s) { return s.flock(fd, LOCK_EX | LOCK_NB); }) == 0) return lock;
  if (errno == EWOULDBLOCK) return std::nullopt;
  fail(errno, "lock", dir);
}

}  // namespace wp
