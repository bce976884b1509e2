#pragma once
// The one door to the system for the platform code that reads, writes and
// talks to other processes (the file layer, the multiplex client and
// service). Every system call is made through a SystemCalls, in a named
// step, and every step asks the fault plan first, so no call escapes a
// fault sweep:
//
//   const SystemCalls sys(faults);                 // faults may be null
//   const int fd = sys.step("open", path, [&](Sys s) { return s.open(path, O_RDONLY); });
//
// The calls themselves are the members of Sys, one table like SQLite's
// list of system calls; a Sys is made only by SystemCalls, and only for
// the body of a step, so a call cannot be written without its step. One
// step may hold several calls that belong together (a look at a file and
// the rename it decides; a directory opened to be flushed): the step is
// the moment a test can make fail or act at, the calls are what it does.
//
// Faults. A SystemFaults plan is asked before each step with what the step
// is ("open", "write", "rename", "connect", ...) and what it acts on (a
// path, a socket's path); 0 lets it run, anything else is the errno value
// it fails with as if the system had returned it:
//  - step() throws that as a DosError (errorNumberFromErrno) without
//    running the body: for code whose failures are DosErrors (the file
//    layer);
//  - stepOr() runs no body either, but returns the given failure value with
//    errno set: for code that handles a failed call by its errno (a socket
//    client that answers "not there", a service loop that drops a
//    connection).
//
// Best effort. A call whose result is deliberately ignored (a clean-up on
// a way out, a courtesy whose failure changes nothing promised) goes
// through bestEffort(), which says why at the call: the reason is part of
// the call. Its plan question is beforeBestEffort(), which lets everything
// run unless a test asks otherwise; the steps a plan counts are unchanged
// by it. A plan that fails them shows that nothing depends on them.
//
// Calls that cannot fail (the effective user id) are static members of Sys:
// there is nothing for a plan to inject there.
//
// A SystemCalls is a small value (a pointer to its plan): copy it freely.
// Not for signal handlers: a plan is ordinary code.

#include <dirent.h>
#include <cstdio>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <spawn.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "platform/system/dos_error.h"

namespace wp {

// What a SystemCalls asks before each step.
class SystemFaults {
 public:
  virtual ~SystemFaults() = default;
  // 0 lets the step run; anything else is the errno value it fails with.
  virtual int beforeStep(std::string_view what, std::string_view subject) = 0;
  // The same for a best-effort call; by default every one runs, and is not
  // counted among the steps.
  virtual int beforeBestEffort(std::string_view /*what*/, std::string_view /*subject*/) { return 0; }
  // Told at a named moment inside a step (a look already made, the call it
  // decided not yet), where a test may act as another process would: the
  // way a race is made to happen on purpose. Never fails; no sweep counts it.
  virtual void atMoment(std::string_view /*what*/, std::string_view /*subject*/) {}
};

// The system calls, as the system gives them (-1 and errno, or the
// function's own error convention where noted). Only the body of a step
// gets one.
class Sys {
 public:
  // Cannot fail: no step.
  static uid_t effectiveUid() { return ::geteuid(); }
  // Holds the signals of `held` for this thread, keeping the mask before in
  // `old`; and puts a mask back. Valid sets cannot fail.
  static void holdSignals(const sigset_t& held, sigset_t* old) { ::pthread_sigmask(SIG_BLOCK, &held, old); }
  static void restoreSignals(const sigset_t& old) { ::pthread_sigmask(SIG_SETMASK, &old, nullptr); }

  // Files and directories.
  int open(const std::string& path, int flags, mode_t mode = 0) const { return ::open(path.c_str(), flags, mode); }
  int close(int fd) const { return ::close(fd); }
  // Relative to a directory held open (AT_FDCWD: the working directory).
  int openat(int dir, const std::string& name, int flags, mode_t mode = 0) const {
    return ::openat(dir, name.c_str(), flags, mode);
  }
  int fstatat(int dir, const std::string& name, struct stat* st, int flags) const {
    return ::fstatat(dir, name.c_str(), st, flags);
  }
  ssize_t readlinkat(int dir, const std::string& name, char* buf, std::size_t n) const {
    return ::readlinkat(dir, name.c_str(), buf, n);
  }
  int renameat(int fromDir, const std::string& from, int toDir, const std::string& to) const {
    return ::renameat(fromDir, from.c_str(), toDir, to.c_str());
  }
  int unlinkat(int dir, const std::string& name, int flags) const { return ::unlinkat(dir, name.c_str(), flags); }
  // A renameat that fails with EEXIST instead of replacing a file at `to`.
  int renameatNoReplace(int fromDir, const std::string& from, int toDir, const std::string& to) const {
    return ::renameat2(fromDir, from.c_str(), toDir, to.c_str(), RENAME_NOREPLACE);
  }
  int mkdirat(int dir, const std::string& name, mode_t mode) const { return ::mkdirat(dir, name.c_str(), mode); }
  // Takes over `fd` (a directory opened for reading).
  DIR* fdopendir(int fd) const { return ::fdopendir(fd); }
  ssize_t read(int fd, void* buf, std::size_t n) const { return ::read(fd, buf, n); }
  ssize_t pread(int fd, void* buf, std::size_t n, off_t at) const { return ::pread(fd, buf, n, at); }
  ssize_t write(int fd, const void* buf, std::size_t n) const { return ::write(fd, buf, n); }
  ssize_t pwrite(int fd, const void* buf, std::size_t n, off_t at) const { return ::pwrite(fd, buf, n, at); }
  int fsync(int fd) const { return ::fsync(fd); }
  // The system's own fstat where its struct stat is the C library's
  // (x86-64): the library's fstat is an fstatat of "", which costs the
  // kernel a look at an empty name on every call, and a file a reader
  // watches is looked at once per record it reads.
  int fstat(int fd, struct stat* st) const {
#if defined(__x86_64__) && defined(SYS_fstat)
    return static_cast<int>(::syscall(SYS_fstat, fd, st));
#else
    return ::fstat(fd, st);
#endif
  }
  int stat(const std::string& path, struct stat* st) const { return ::stat(path.c_str(), st); }
  int lstat(const std::string& path, struct stat* st) const { return ::lstat(path.c_str(), st); }
  ssize_t readlink(const std::string& path, char* buf, std::size_t n) const {
    return ::readlink(path.c_str(), buf, n);
  }
  int rename(const std::string& from, const std::string& to) const { return ::rename(from.c_str(), to.c_str()); }
  // A rename that fails with EEXIST instead of replacing a file at `to`.
  int renameNoReplace(const std::string& from, const std::string& to) const {
    return ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE);
  }
  int unlink(const std::string& path) const { return ::unlink(path.c_str()); }
  int mkdir(const std::string& path, mode_t mode) const { return ::mkdir(path.c_str(), mode); }
  int chmod(const std::string& path, mode_t mode) const { return ::chmod(path.c_str(), mode); }
  int fchown(int fd, uid_t uid, gid_t gid) const { return ::fchown(fd, uid, gid); }
  int fchmod(int fd, mode_t mode) const { return ::fchmod(fd, mode); }
  int ftruncate(int fd, off_t size) const { return ::ftruncate(fd, size); }
  off_t lseek(int fd, off_t at, int whence) const { return ::lseek(fd, at, whence); }
  // Returns the error number itself (0 on success), as posix_fallocate does.
  int posixFallocate(int fd, off_t at, off_t n) const { return ::posix_fallocate(fd, at, n); }
  int fallocate(int fd, int mode, off_t at, off_t n) const { return ::fallocate(fd, mode, at, n); }
  int syncFileRange(int fd, off64_t at, off64_t n, unsigned flags) const {
    return ::sync_file_range(fd, at, n, flags);
  }
  int faccessat(int dirFd, const std::string& path, int mode, int flags) const {
    return ::faccessat(dirFd, path.c_str(), mode, flags);
  }
  DIR* opendir(const std::string& path) const { return ::opendir(path.c_str()); }
  // Null at the end and on an error: set errno to 0 first to tell them apart.
  dirent* readdir(DIR* d) const { return ::readdir(d); }
  int closedir(DIR* d) const { return ::closedir(d); }
  int flock(int fd, int operation) const { return ::flock(fd, operation); }
  int futimens(int fd, const timespec times[2]) const { return ::futimens(fd, times); }

  // Sockets and pipes.
  int socket(int domain, int type, int protocol) const { return ::socket(domain, type, protocol); }
  int connect(int fd, const sockaddr* addr, socklen_t len) const { return ::connect(fd, addr, len); }
  int bind(int fd, const sockaddr* addr, socklen_t len) const { return ::bind(fd, addr, len); }
  int listen(int fd, int backlog) const { return ::listen(fd, backlog); }
  int accept4(int fd, sockaddr* addr, socklen_t* len, int flags) const { return ::accept4(fd, addr, len, flags); }
  ssize_t send(int fd, const void* buf, std::size_t n, int flags) const { return ::send(fd, buf, n, flags); }
  ssize_t recv(int fd, void* buf, std::size_t n, int flags) const { return ::recv(fd, buf, n, flags); }
  int poll(pollfd* fds, nfds_t n, int timeoutMs) const { return ::poll(fds, n, timeoutMs); }
  int getsockopt(int fd, int level, int name, void* value, socklen_t* len) const {
    return ::getsockopt(fd, level, name, value, len);
  }
  int pipe2(int fds[2], int flags) const { return ::pipe2(fds, flags); }

  // Signals and processes.
  int sigaction(int signo, const struct sigaction* act, struct sigaction* old) const {
    return ::sigaction(signo, act, old);
  }
  int kill(pid_t pid, int signo) const { return ::kill(pid, signo); }
  // Returns the error number itself (0 on success), as posix_spawnp does.
  int posixSpawnp(pid_t* pid, const char* file, char* const argv[], char* const envp[]) const {
    return ::posix_spawnp(pid, file, nullptr, nullptr, argv, envp);
  }
  pid_t waitpid(pid_t pid, int* status, int options) const { return ::waitpid(pid, status, options); }

 private:
  friend class SystemCalls;
  Sys() = default;
};

class SystemCalls {
 public:
  explicit SystemCalls(SystemFaults* faults = nullptr) : faults_(faults) {}

  // The moment `what` on `subject` inside a step (see SystemFaults::atMoment).
  void moment(std::string_view what, std::string_view subject) const {
    if (faults_) faults_->atMoment(what, subject);
  }

  // Step `what` on `subject`: asks the plan, throws its fault as a DosError,
  // otherwise runs body(Sys) and returns what it returns.
  template <typename Body>
  decltype(auto) step(std::string_view what, std::string_view subject, Body&& body) const {
    if (const int e = ask(what, subject); e != 0) throwInjected(e, what, subject);
    return std::forward<Body>(body)(Sys{});
  }

  // A step with no call of its own: a moment a test can make fail or act at
  // (the last moment before a file's first byte changes, say), whose calls
  // follow in the next step.
  void mark(std::string_view what, std::string_view subject) const {
    if (const int e = ask(what, subject); e != 0) throwInjected(e, what, subject);
  }

  // Step `what` on `subject` for code that handles failures by errno: a
  // fault returns `failed` with errno set to it, and the body does not run.
  template <typename Body, typename Result>
  Result stepOr(std::string_view what, std::string_view subject, Result failed, Body&& body) const {
    if (const int e = ask(what, subject); e != 0) {
      errno = e;
      return failed;
    }
    return std::forward<Body>(body)(Sys{});
  }

  // A call whose result is deliberately ignored; `why` says why ignoring it
  // is sound (it is documentation at the call, and nothing else). Keeps
  // errno as it was, so a clean-up on an error path does not change the
  // error being reported.
  template <typename Body>
  void bestEffort(std::string_view what, std::string_view subject, std::string_view why, Body&& body) const {
    (void)why;
    const int saved = errno;
    if (!faults_ || faults_->beforeBestEffort(what, subject) == 0) {
      if constexpr (std::is_void_v<decltype(body(Sys{}))>) {
        std::forward<Body>(body)(Sys{});
      } else {
        [[maybe_unused]] const auto ignored = std::forward<Body>(body)(Sys{});
      }
    }
    errno = saved;
  }

  SystemFaults* faults() const { return faults_; }

 private:
  int ask(std::string_view what, std::string_view subject) const {
    return faults_ ? faults_->beforeStep(what, subject) : 0;
  }
  [[noreturn]] static void throwInjected(int e, std::string_view what, std::string_view subject) {
    // Worded as a real failure is ("write PATH: No space left on device"),
    // marked as injected, so messages built on it read as they would.
    throw DosError(errorNumberFromErrno(e), std::string(what) + " " + std::string(subject) + ": " +
                                                std::strerror(e) + " (injected fault)");
  }

  SystemFaults* faults_;
};

}  // namespace wp
