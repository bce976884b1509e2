#pragma once
// A piece of a test run in a child process of its own (fork), for tests
// where several programs of the board work at once: each child is one
// process as a real editor, sorter or writer would be, with its own locks.
//
//   const pid_t pid = inChild([&] { storeRecordLine(files, ...); });
//   EXPECT_EQ(waitFor(pid), 0);
//
// The child ends with status 0 when `body` returns and 3 when it throws;
// waitFor gives that status, or 128 + the signal that ended the child.

#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <functional>

namespace wp {

// Runs `body` in a child process; returns its pid.
inline pid_t inChild(const std::function<void()>& body) {
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    int status = 0;
    try {
      body();
    } catch (...) {
      status = 3;
    }
    ::_exit(status);
  }
  return pid;
}

// Waits for the child `pid` to end and returns its status (see above).
inline int waitFor(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace wp
