#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <new>
#include <optional>
#include <random>

#include "platform/dos_error.h"
#include "platform/dos_path.h"

namespace wp {

namespace {

// The most a file read whole may hold.
constexpr std::size_t kMaxWholeFile = std::size_t{1} << 30;

// A descriptor closed when it goes (reading paths, and cleanup after a
// failure; the writing paths close explicitly to see the error).
struct Fd {
  int fd = -1;
  Fd() = default;
  explicit Fd(int f) : fd(f) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
  int release() {
    int f = fd;
    fd = -1;
    return f;
  }
};

// One low-level step of a Files: asks its fault plan, if it has one, and
// throws the fault injected there.
struct Steps {
  FileFaults* faults = nullptr;
  void operator()(std::string_view what, std::string_view path) const {
    if (!faults) return;
    if (const int e = faults->beforeStep(what, path); e != 0)
      throw DosError(errorNumberFromErrno(e), "injected fault at " + std::string(what) + " " + std::string(path));
  }
};

std::string parentOf(const std::string& path) {
  const auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string baseNameOf(const std::string& path) {
  const auto slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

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
    ::pthread_sigmask(SIG_BLOCK, &held, &old_);
  }
  ~SignalsHeld() { ::pthread_sigmask(SIG_SETMASK, &old_, nullptr); }
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

 private:
  sigset_t old_;
};

bool isDirectory(const std::string& path) {
  struct stat st{};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The error for a failed system call on `path`. ENOENT is told apart: a
// missing directory on the way is "path not found", a missing file in an
// existing directory "file not found".
[[noreturn]] void fail(int e, std::string_view what, const std::string& path) {
  int number = errorNumberFromErrno(e);
  if (e == ENOENT && !isDirectory(parentOf(path))) number = err::kPathNotFound;
  throw DosError(number, std::string(what) + " " + path);
}

// Creates a new temporary file beside `path` for its replacement, with
// `mode` less the umask, and sets `tmp` to its name. The name starts with a
// dot and ends in random letters, so no listing of the board's files by
// extension ever sees it.
int createTemporary(const std::string& path, mode_t mode, std::string& tmp) {
  static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  thread_local std::mt19937_64 random{std::random_device{}()};
  const std::string stem = parentOf(path) + "/." + baseNameOf(path) + ".";
  for (int attempt = 0;; ++attempt) {
    tmp = stem;
    for (int i = 0; i < 6; ++i) tmp += kLetters[random() % (sizeof kLetters - 1)];
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd >= 0) return fd;
    if (errno != EEXIST || attempt == 100) fail(errno, "create", path);
  }
}

void writeAll(const Steps& step, int fd, std::string_view bytes, const std::string& path) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    step("write", path);
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      fail(errno, "write", path);
    }
    done += static_cast<std::size_t>(n);
  }
}

void closeChecked(const Steps& step, Fd& fd, const std::string& path) {
  step("close", path);
  if (::close(fd.release()) != 0) fail(errno, "close", path);
}

// Opens an existing (or, with O_CREAT, new) file that must not be a
// directory.
int openFile(const Steps& step, const std::string& path, int flags) {
  step("open", path);
  const int fd = ::open(path.c_str(), flags | O_CLOEXEC, 0666);
  if (fd < 0) fail(errno, "open", path);
  return fd;
}

struct stat statFd(const Steps& step, int fd, const std::string& path) {
  step("stat", path);
  struct stat st{};
  if (::fstat(fd, &st) != 0) fail(errno, "stat", path);
  if (S_ISDIR(st.st_mode)) throw DosError(err::kPathFileAccessError, "directory " + path);
  return st;
}

class FdReader : public Files::Reader {
 public:
  FdReader(const Steps& step, int fd, std::int64_t size, std::string path)
      : step_(step), fd_(fd), size_(size), path_(std::move(path)) {}

  std::int64_t size() const override { return size_; }

  std::string readAt(std::int64_t offset, std::size_t n) override {
    if (offset < 0) throw DosError(err::kIllegalFunctionCall, "negative offset " + path_);
    std::string out;
    try {
      // Never allocate beyond what the file can give.
      const std::int64_t left = std::max<std::int64_t>(0, size_ - offset);
      out.resize(std::min<std::uint64_t>(n, static_cast<std::uint64_t>(left)));
    } catch (const std::bad_alloc&) {
      throw DosError(err::kOutOfStringSpace, "read " + path_);
    }
    std::size_t got = 0;
    while (got < out.size()) {
      step_("read", path_);
      const ssize_t r = ::pread(fd_.fd, out.data() + got, out.size() - got,
                                static_cast<off_t>(offset + static_cast<std::int64_t>(got)));
      if (r < 0) {
        if (errno == EINTR) continue;
        fail(errno, "read", path_);
      }
      if (r == 0) break;
      got += static_cast<std::size_t>(r);
    }
    out.resize(got);
    return out;
  }

 private:
  Steps step_;
  Fd fd_;
  std::int64_t size_;
  std::string path_;
};

}  // namespace

Files::Files(std::string baseDir, FileFaults* faults) : baseDir_(std::move(baseDir)), faults_(faults) {
  if (baseDir_.empty()) baseDir_ = ".";
}

std::string Files::resolve(std::string_view path) const {
  return mapDosPath(baseDir_, path);
}

bool Files::exists(std::string_view path) {
  const Steps step{faults_};
  const std::string p = mapDosPath(baseDir_, path, step);
  step("stat", p);
  struct stat st{};
  if (::stat(p.c_str(), &st) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) return false;
    fail(errno, "stat", p);
  }
  return S_ISREG(st.st_mode);
}

std::int64_t Files::size(std::string_view path) {
  const Steps step{faults_};
  const std::string p = mapDosPath(baseDir_, path, step);
  step("stat", p);
  struct stat st{};
  if (::stat(p.c_str(), &st) != 0) fail(errno, "stat", p);
  if (S_ISDIR(st.st_mode)) throw DosError(err::kPathFileAccessError, "directory " + p);
  return st.st_size;
}

namespace {

std::string readWhole(const Steps& step, const std::string& p, int flags) {
  Fd fd(openFile(step, p, O_RDONLY | flags));
  const struct stat st = statFd(step, fd.fd, p);
  if (static_cast<std::uint64_t>(st.st_size) > kMaxWholeFile)
    throw DosError(err::kOutOfStringSpace, "too large " + p);
  try {
    std::string data;
    // One byte more than the size, so a file read whole ends with one read
    // returning 0 rather than a second buffer.
    data.resize(static_cast<std::size_t>(st.st_size) + 1);
    std::size_t got = 0;
    for (;;) {
      if (got == data.size()) {  // the file grew while being read
        if (data.size() > kMaxWholeFile)
          throw DosError(err::kOutOfStringSpace, "too large " + p);
        data.resize(std::min(data.size() * 2, kMaxWholeFile + 1));
      }
      step("read", p);
      const ssize_t n = ::read(fd.fd, data.data() + got, data.size() - got);
      if (n < 0) {
        if (errno == EINTR) continue;
        fail(errno, "read", p);
      }
      if (n == 0) break;
      got += static_cast<std::size_t>(n);
    }
    if (got > kMaxWholeFile) throw DosError(err::kOutOfStringSpace, "too large " + p);
    data.resize(got);
    return data;
  } catch (const std::bad_alloc&) {
    throw DosError(err::kOutOfStringSpace, "out of memory reading " + p);
  }
}

}  // namespace

std::string Files::readAll(std::string_view path) {
  const Steps step{faults_};
  return readWhole(step, mapDosPath(baseDir_, path, step), 0);
}

std::string Files::readOrCreate(std::string_view path) {
  const Steps step{faults_};
  return readWhole(step, mapDosPath(baseDir_, path, step), O_CREAT);
}

void Files::replace(std::string_view path, std::string_view content) {
  const Steps step{faults_};
  const std::string p = mapDosPath(baseDir_, path, step);
  const std::string dir = parentOf(p);

  // The mode the old file has; a new file gets the one any file created
  // now would get (0666 less the umask, applied by the creation itself).
  std::optional<mode_t> keptMode;
  step("stat", p);
  struct stat st{};
  if (::stat(p.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) throw DosError(err::kPathFileAccessError, "directory " + p);
    keptMode = st.st_mode & 07777;
  } else if (errno != ENOENT) {
    fail(errno, "stat", p);
  }

  {
    const SignalsHeld held;
    std::string tmp;
    step("open", dir);
    Fd fd(createTemporary(p, keptMode ? 0600 : 0666, tmp));

    bool renamed = false;
    try {
      writeAll(step, fd.fd, content, tmp);
      step("fsync", tmp);
      if (::fsync(fd.fd) != 0) fail(errno, "fsync", tmp);
      if (keptMode) {
        step("chmod", tmp);
        if (::fchmod(fd.fd, *keptMode) != 0) fail(errno, "chmod", tmp);
      }
      closeChecked(step, fd, tmp);
      step("rename", p);
      if (::rename(tmp.c_str(), p.c_str()) != 0) fail(errno, "rename", p);
      renamed = true;
    } catch (...) {
      if (!renamed) ::unlink(tmp.c_str());
      throw;
    }
  }

  // Make the rename itself durable. A failure here is still reported: the
  // new content is in place, but it may not survive a crash.
  step("fsync", dir);
  Fd dfd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dfd.fd < 0) fail(errno, "open", dir);
  if (::fsync(dfd.fd) != 0 && errno != EINVAL) fail(errno, "fsync", dir);
}

void Files::append(std::string_view path, std::string_view bytes) {
  const Steps step{faults_};
  const std::string p = mapDosPath(baseDir_, path, step);
  const SignalsHeld held;
  Fd fd(openFile(step, p, O_WRONLY | O_APPEND | O_CREAT));
  const struct stat st = statFd(step, fd.fd, p);
  try {
    writeAll(step, fd.fd, bytes, p);
    step("fsync", p);
    if (::fsync(fd.fd) != 0) fail(errno, "fsync", p);
    closeChecked(step, fd, p);
  } catch (...) {
    // Take back a partial append, so the file never ends in half a line.
    if (fd.fd >= 0 && ::ftruncate(fd.fd, st.st_size) == 0) ::fsync(fd.fd);
    throw;
  }
}

void Files::writeScratch(std::string_view path, std::string_view content) {
  const Steps step{faults_};
  const std::string p = mapDosPath(baseDir_, path, step);
  Fd fd(openFile(step, p, O_WRONLY | O_CREAT | O_TRUNC));
  try {
    statFd(step, fd.fd, p);
    writeAll(step, fd.fd, content, p);
    closeChecked(step, fd, p);
  } catch (...) {
    ::unlink(p.c_str());
    throw;
  }
}

void Files::touch(std::string_view path) {
  const Steps step{faults_};
  const std::string p = mapDosPath(baseDir_, path, step);
  Fd fd(openFile(step, p, O_WRONLY | O_CREAT));
  closeChecked(step, fd, p);
}

void Files::remove(std::string_view path) {
  const Steps step{faults_};
  const std::string p = mapDosPath(baseDir_, path, step);
  step("remove", p);
  if (::unlink(p.c_str()) != 0) fail(errno, "remove", p);
}

bool Files::isDirectory(std::string_view path) {
  const Steps step{faults_};
  const std::string p = mapDosPath(baseDir_, path, step);
  step("stat", p);
  struct stat st{};
  if (::stat(p.c_str(), &st) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) return false;
    fail(errno, "stat", p);
  }
  return S_ISDIR(st.st_mode);
}

std::vector<std::string> Files::fileNamesIn(std::string_view dir) {
  const Steps step{faults_};
  const std::string p = mapDosPath(baseDir_, dir, step);
  step("scan", p);
  DIR* d = ::opendir(p.c_str());
  if (!d) {
    const int e = errno;
    fail(e == ENOENT ? ENOTDIR : e, "scan", p);
  }
  std::vector<std::string> names;
  errno = 0;
  while (const dirent* e = ::readdir(d)) {
    const std::string name = e->d_name;
    struct stat st{};
    if (name != "." && name != ".." && ::stat((p + "/" + name).c_str(), &st) == 0 &&
        S_ISREG(st.st_mode))
      names.push_back(name);
    errno = 0;
  }
  const int e = errno;
  ::closedir(d);
  if (e != 0) fail(e, "scan", p);
  std::sort(names.begin(), names.end());
  return names;
}

std::unique_ptr<Files::Reader> Files::openReader(std::string_view path, bool createIfMissing) {
  const Steps step{faults_};
  const std::string p = mapDosPath(baseDir_, path, step);
  Fd fd(openFile(step, p, O_RDONLY | (createIfMissing ? O_CREAT : 0)));
  const struct stat st = statFd(step, fd.fd, p);
  auto reader = std::make_unique<FdReader>(step, fd.fd, st.st_size, p);
  fd.release();
  return reader;
}

}  // namespace wp
