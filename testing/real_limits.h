#pragma once
// Test support: the real limits of a machine, not mocks of them.
//
// TmpfsMount puts a small tmpfs over a directory, inside a mount namespace
// of this test process alone (so nothing is left mounted if the test dies,
// and nothing outside the process sees it). It needs root (CAP_SYS_ADMIN);
// without it, available() is false and why() says why, for GTEST_SKIP. The
// tmpfs can be made read-only after files were put on it.
//
// FileSizeLimit lowers RLIMIT_FSIZE for this process (with SIGXFSZ ignored,
// so a write beyond it fails with EFBIG instead of killing the process), the
// full disk of a test that cannot mount; restored when it goes.
//
// runAsUser runs `body` in a child process that has dropped to another user
// (root is never refused by permission bits) and returns what the body
// returned (0..254; 254 when it threw); -1 when the child could not drop
// (not root, no such user). runAsIds does the same for any ids, with those
// supplementary groups: a user the user database need not know.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <sys/types.h>

namespace wp {

class TmpfsMount {
 public:
  TmpfsMount(const std::string& dir, std::size_t bytes);
  ~TmpfsMount();
  TmpfsMount(const TmpfsMount&) = delete;
  TmpfsMount& operator=(const TmpfsMount&) = delete;

  bool available() const { return mounted_; }
  const std::string& why() const { return why_; }
  // Remounts read-only; false (and why()) on failure.
  bool makeReadOnly();

 private:
  std::string dir_;
  bool mounted_ = false;
  std::string why_;
};

class FileSizeLimit {
 public:
  explicit FileSizeLimit(std::uint64_t bytes);
  ~FileSizeLimit();
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  std::uint64_t oldSoft_ = 0;
  void (*oldHandler_)(int) = nullptr;
};

// True when this process runs as root.
bool runningAsRoot();

// Fills the file system holding `dir` until a write fails, with a filler file
// in `dir`; returns false when it never fills (no limit).
bool fillDisk(const std::string& dir);

int runAsUser(const char* userName, const std::function<int()>& body);
int runAsIds(uid_t uid, gid_t gid, const std::vector<gid_t>& groups, const std::function<int()>& body);

}  // namespace wp
