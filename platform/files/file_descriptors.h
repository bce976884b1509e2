#pragma once
// Inside the file layer (files.h): descriptors, the errors of failed system
// calls, and the small checked calls every path of the layer is built on.
// Each call is made in a step of system_calls.h (the fault seam).

#include <sys/stat.h>
#include <sys/types.h>

#include <string>
#include <string_view>

#include "platform/files/file_stamp.h"
#include "platform/system/system_calls.h"

namespace wp::file_layer {

// A descriptor closed when it goes (reading paths, and cleanup after a
// failure; the writing paths close explicitly to see the error).
struct Fd {
  int fd = -1;
  Fd() = default;
  explicit Fd(int f) : fd(f) {}
  Fd(Fd&& other) noexcept : fd(other.release()) {}
  Fd& operator=(Fd&& other) noexcept {
    if (this != &other) {
      drop();
      fd = other.release();
    }
    return *this;
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { drop(); }
  // Closes a descriptor still open on a way out (a read, or a failed write);
  // a write that succeeds closes it with closeChecked() to see the error.
  void drop() {
    if (fd < 0) return;
    SystemCalls{}.bestEffort("close", "", "nothing written through it is still to be checked",
                             [&](Sys s) { return s.close(release()); });
  }
  int release() {
    int f = fd;
    fd = -1;
    return f;
  }
};

// The stretch of a write that a terminal signal must not cut: from the
// temporary file's creation to its rename (so a signal never leaves a
// temporary file behind) and the whole of an append (so it never leaves
// half a line). SIGINT, SIGTERM, SIGHUP and SIGQUIT wait until the stretch
// ends; the handler that ends the program then runs at once. Per thread, as
// the callbook loader reads files on several.
class SignalsHeld {
 public:
  SignalsHeld() {
    sigset_t held;
    sigemptyset(&held);
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&held, sig);
    Sys::holdSignals(held, &old_);
  }
  ~SignalsHeld() { Sys::restoreSignals(old_); }
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

 private:
  sigset_t old_;
};

std::string parentOf(const std::string& path);

std::string baseNameOf(const std::string& path);

// A look that decides which error to report, not a step of its own: it
// belongs to the step that failed.
bool isDirectory(const std::string& path);

// The error for a failed system call on `path`. ENOENT is told apart: a
// missing directory on the way is "path not found", a missing file in an
// existing directory "file not found".
[[noreturn]] void fail(int e, std::string_view what, const std::string& path);

void writeAll(const SystemCalls& sys, int fd, std::string_view bytes, const std::string& path);

void closeChecked(const SystemCalls& sys, Fd& fd, const std::string& path);

void fsyncChecked(const SystemCalls& sys, int fd, const std::string& path);

// Makes the names in a directory durable (a rename, a removal). EINVAL: a
// file system that cannot flush a directory has nothing to flush.
void fsyncDirectory(const SystemCalls& sys, const std::string& dir);
// The same for the directory held open as `dirFd` (O_PATH), named `dir`.
void fsyncDirectory(const SystemCalls& sys, int dirFd, const std::string& dir);

struct stat statFd(const SystemCalls& sys, int fd, const std::string& path);

FileStamp stampOf(const struct stat& st);

// The stamp of the file at `target` now; a missing file stamps as nothing
// that any read gave.
FileStamp stampNow(Sys s, const std::string& target);
// The same for `name` in the directory held as `dirFd`.
FileStamp stampNow(Sys s, int dirFd, const std::string& name, const std::string& target);

// Whether this process may write the file by its permission bits. Root is
// never refused by the system, so for root a file without any write bit is
// refused here: its owner made it read-only on purpose.
bool mayWrite(Sys s, int dirFd, const std::string& name, const struct stat& st);

// Refuses (error 70, nothing touched) a write to an existing file that this
// process may not write. (The opening of a board file checks this itself;
// for the writers that name a path outright; its directories are walked
// and held as every path's are.)
void checkWritable(const SystemCalls& sys, const std::string& p);

// A file this process has just made, when the process runs as root: it is
// given to the owner and group of its directory, so a board's files stay the
// board's whoever ran the program (a sysop's `sudo morvalin` makes no
// WPDUPE.DAT that the board's own user may not append to). Best effort: a
// refusal (some network mounts refuse root) leaves the file as made.
void giveToDirectoryOwner(const SystemCalls& sys, int fd, const std::string& path);
// The same for a file made in the directory `dir` (its stat). And on a
// directory its group may write (a board its users share), the new file
// gets the group's read and write bits whatever the umask of the process
// that made it, so every member can rewrite it later. Best effort too.
void settleNewFile(const SystemCalls& sys, int fd, const struct stat& dir, const std::string& path);

}  // namespace wp::file_layer
