/*
 * Puts a test under limits enforced by the kernel: a small tmpfs, a file size cap, a full disk or
 * another user's permissions. The mount and the cap are scoped objects whose destructors undo
 * them, while a change of user happens in a forked child, so the test process keeps its root
 * rights.
 */
#include "testing/real_limits.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>

namespace wp {

namespace {

// One private mount namespace per process is enough; entered once.
bool enterPrivateMountNamespace(std::string& why) {
  // The outcome is kept for the life of the process, so later callers get the first failure's
  // reason without another attempt.
  static int state = 0;  // 0 not tried, 1 in, -1 failed
  static std::string failure;
  if (state == 0) {
    // A new namespace can still share mount events with the old one, so everything under / is then
    // made private; otherwise a tmpfs could appear outside this process.
    if (::unshare(CLONE_NEWNS) != 0) {
      failure = std::string("unshare(CLONE_NEWNS): ") + std::strerror(errno);
      state = -1;
    } else if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
      failure = std::string("making / private: ") + std::strerror(errno);
      state = -1;
    } else {
      state = 1;
    }
  }
  why = failure;
  return state == 1;
}

}  // namespace

TmpfsMount::TmpfsMount(const std::string& dir, std::size_t bytes) : dir_(dir) {
  if (!enterPrivateMountNamespace(why_)) return;
  const std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
  if (::mount("tmpfs", dir_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
    why_ = "mount tmpfs on " + dir_ + ": " + std::strerror(errno);
    return;
  }
  mounted_ = true;
}

TmpfsMount::~TmpfsMount() {
  // A lazy unmount, which succeeds even while files below the directory are still open.
  if (mounted_) ::umount2(dir_.c_str(), MNT_DETACH);
}

bool TmpfsMount::makeReadOnly() {
  if (!mounted_) return false;
  // A remount replaces the flags, so nosuid and nodev are given again. It fails while a file there
  // is open for writing.
  if (::mount("tmpfs", dir_.c_str(), nullptr, MS_REMOUNT | MS_RDONLY | MS_NOSUID | MS_NODEV, nullptr) != 0) {
    why_ = "remount read-only: " + std::string(std::strerror(errno));
    return false;
  }
  return true;
}

FileSizeLimit::FileSizeLimit(std::uint64_t bytes) {
  struct rlimit rl{};
  ::getrlimit(RLIMIT_FSIZE, &rl);
  oldSoft_ = rl.rlim_cur;
  // Just the soft limit is lowered; the hard limit stays, so the destructor may raise it again
  // without privilege.
  rl.rlim_cur = bytes;
  ::setrlimit(RLIMIT_FSIZE, &rl);
  oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
}

FileSizeLimit::~FileSizeLimit() {
  struct rlimit rl{};
  ::getrlimit(RLIMIT_FSIZE, &rl);
  rl.rlim_cur = oldSoft_;
  ::setrlimit(RLIMIT_FSIZE, &rl);
  std::signal(SIGXFSZ, oldHandler_);
}

bool runningAsRoot() { return ::geteuid() == 0; }

bool fillDisk(const std::string& dir) {
  const std::string filler = dir + "/.filler";
  const int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  static const char block[4096] = {};
  bool full = false;
  // Gives up after 64 MiB (16,384 blocks) and returns false, so a large disk is not filled.
  for (std::size_t total = 0; total < (std::size_t{64} << 20); total += sizeof block) {
    if (::write(fd, block, sizeof block) < 0) {
      full = errno == ENOSPC;
      break;
    }
  }
  // Single bytes, so no partial block of room is left either.
  while (full && ::write(fd, block, 1) == 1) {
  }
  ::close(fd);
  return full;
}

int runAsUser(const char* userName, const std::function<int()>& body) {
  if (!runningAsRoot()) return -1;
  const passwd* pw = ::getpwnam(userName);
  if (!pw) return -1;
  return runAsIds(pw->pw_uid, pw->pw_gid, {}, body);
}

int runAsIds(uid_t uid, gid_t gid, const std::vector<gid_t>& groups, const std::function<int()>& body) {
  if (!runningAsRoot()) return -1;
  const pid_t child = ::fork();
  if (child < 0) return -1;
  if (child == 0) {
    // The user goes last: once it is dropped, the process may no longer change its groups. Status
    // 255 is reserved for this failure, which is why results of the body stop at 254.
    if (::setgroups(groups.size(), groups.data()) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0) ::_exit(255);
    int status = 254;  // the body threw
    try {
      status = body();
    } catch (...) {
    }
    ::_exit(status < 0 || status > 254 ? 254 : status);
  }
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  // A child killed by a signal also gives -1.
  if (!WIFEXITED(status) || WEXITSTATUS(status) == 255) return -1;
  return WEXITSTATUS(status);
}

}  // namespace wp
