// The service side of the multiplex socket: one poll loop over the listening
// socket, a stop pipe and the open connections, each with its own deadline,
// so that no client, however broken, holds up another.
#include "platform/multiplex_service.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "platform/dos_error.h"
#include "platform/multiplex_access.h"
#include "platform/multiplex_serve_loop.h"
#include "platform/multiplex_wire.h"

namespace wp {

namespace {

// errno is copied first because building the message may allocate and change it.
[[noreturn]] void failFromErrno(const std::string& what) {
  const int e = errno;
  throw DosError(errorNumberFromErrno(e), what + ": " + std::strerror(e));
}

bool fillAddress(sockaddr_un& addr, const std::string& path) {
  addr = sockaddr_un{};
  // The terminating zero must fit too, so a path exactly as long as sun_path is refused.
  if (path.size() >= sizeof(addr.sun_path)) return false;
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  return true;
}

// Another service on the path? A socket file that refuses connections is
// left over from a service that died, and is removed.
void clearStaleSocket(const std::string& path, std::uint8_t id) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) {
    if (errno == ENOENT) return;
    failFromErrno("cannot examine " + path);
  }
  if (!S_ISSOCK(st.st_mode))
    throw DosError(err::kFileAlreadyExists, path + " exists and is not a socket; not touching it");
  sockaddr_un addr{};
  fillAddress(addr, path);
  // Non-blocking, so that connecting to a service with a full queue returns EAGAIN at once instead
  // of waiting.
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) failFromErrno("cannot create a socket");
  int r = ::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof(addr));
  // Saved before close, which may overwrite it.
  int e = errno;
  ::close(fd);
  // EAGAIN still means somebody is listening, only with a full queue, so the socket counts as in
  // use just as after a successful connect.
  if (r == 0 || e == EAGAIN || e == EINPROGRESS)
    throw DosError(err::kFileAlreadyOpen, "another service already answers on identifier " +
                                              multiplexIdText(id) + " (" + path + ")");
  if (e != ECONNREFUSED) {
    errno = e;
    failFromErrno("cannot examine " + path);
  }
  // ENOENT is accepted: the file is gone, which is all that was wanted.
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) failFromErrno("cannot remove stale " + path);
}

// The stop pipe of the service whose signal handlers are installed. A byte
// 's' on it stops the service, a byte 'h' is a hang-up.
std::atomic<int> gSignalStopFd{-1};

// Runs inside a signal handler, so it keeps to an atomic load and write, which are allowed there.
// errno is put back because the interrupted code may be about to read it. A descriptor of -1 means
// no service is listening for signals.
void signalByte(char b) {
  const int saved = errno;
  const int fd = gSignalStopFd.load();
  if (fd >= 0) [[maybe_unused]] ssize_t n = ::write(fd, &b, 1);
  errno = saved;
}

extern "C" void onTerminationSignal(int) { signalByte('s'); }
extern "C" void onHangUpSignal(int) { signalByte('h'); }

void installHandler(int signo, void (*handler)(int)) {
  struct sigaction sa {};
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  ::sigaction(signo, &sa, nullptr);
}

}  // namespace

MultiplexService::MultiplexService(std::string_view xdgRuntimeDir, std::uint8_t id, Handler handler)
    : MultiplexService(xdgRuntimeDir, id, std::move(handler), Limits{}) {}

MultiplexService::MultiplexService(std::string_view xdgRuntimeDir, std::uint8_t id, Handler handler,
                                   Limits limits)
    : path_(multiplexSocketPath(xdgRuntimeDir, id)), id_(id), handler_(std::move(handler)),
      limits_(limits) {
  if (limits_.maxConnections < 1) limits_.maxConnections = 1;
  if (limits_.maxPerClient < 1) limits_.maxPerClient = 1;
  sockaddr_un addr{};
  // Checked before the directory or any descriptor is touched, so a path that is too long leaves
  // nothing behind.
  if (!fillAddress(addr, path_))
    throw DosError(err::kBadFileName, "socket path too long: " + path_);
  preparePrivateSocketDirectory(multiplexSocketDir(xdgRuntimeDir));
  clearStaleSocket(path_, id_);

  int pipeFds[2];
  // Non-blocking, so a signal handler writing to a full pipe returns instead of hanging the
  // process.
  if (::pipe2(pipeFds, O_NONBLOCK | O_CLOEXEC) != 0) failFromErrno("cannot create the stop pipe");
  stopRead_ = pipeFds[0];
  stopWrite_ = pipeFds[1];

  // The destructor does not run when this constructor throws, so each later failure must close the
  // descriptors here. The callers save errno first because close may change it.
  auto undo = [this] {
    if (listenFd_ >= 0) ::close(listenFd_);
    ::close(stopRead_);
    ::close(stopWrite_);
  };
  listenFd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (listenFd_ < 0) {
    const int e = errno;
    undo();
    errno = e;
    failFromErrno("cannot create a socket");
  }
  if (::bind(listenFd_, reinterpret_cast<const sockaddr*>(&addr), sizeof(addr)) != 0) {
    const int e = errno;
    undo();
    // The path was free after clearStaleSocket, so something else bound it in between; it gets the
    // same error as a service found earlier.
    if (e == EADDRINUSE)
      throw DosError(err::kFileAlreadyOpen, "another service already answers on identifier " +
                                                multiplexIdText(id_) + " (" + path_ + ")");
    errno = e;
    failFromErrno("cannot bind " + path_);
  }
  struct stat st {};
  // Device and inode identify the file just bound. The destructor compares them so as not to
  // remove a socket that another service has since put on the same path.
  if (::lstat(path_.c_str(), &st) == 0) {
    socketDev_ = st.st_dev;
    socketIno_ = st.st_ino;
  }
  // bind has already created the file, so a failure here must remove it as well as close the
  // descriptors.
  if (::listen(listenFd_, 128) != 0) {
    const int e = errno;
    ::unlink(path_.c_str());
    undo();
    errno = e;
    failFromErrno("cannot listen on " + path_);
  }
}

MultiplexService::~MultiplexService() {
  if (signalsInstalled_ || hangUpInstalled_) {
    int expected = stopWrite_;
    // The exchange succeeds only while the signals still lead to this service's pipe. If another
    // service has taken them over, its descriptor and handlers stay. This comes before the pipe is
    // closed, so that later signals do not write to a closed or reused descriptor.
    if (gSignalStopFd.compare_exchange_strong(expected, -1)) {
      if (signalsInstalled_) {
        std::signal(SIGINT, SIG_DFL);
        std::signal(SIGTERM, SIG_DFL);
      }
      if (hangUpInstalled_) std::signal(SIGHUP, SIG_DFL);
    }
  }
  ::close(listenFd_);
  // Remove the file only while it is still the socket this service bound.
  struct stat st {};
  if (::lstat(path_.c_str(), &st) == 0 && S_ISSOCK(st.st_mode) &&
      static_cast<unsigned long long>(st.st_dev) == socketDev_ &&
      static_cast<unsigned long long>(st.st_ino) == socketIno_)
    ::unlink(path_.c_str());
  ::close(stopRead_);
  ::close(stopWrite_);
}

// Only writes the same byte as the termination handler, so both ways of stopping reach the loop
// through the pipe. It does not wait for the loop to end.
void MultiplexService::stop() {
  const char b = 's';
  [[maybe_unused]] ssize_t n = ::write(stopWrite_, &b, 1);
}

void MultiplexService::stopOnTerminationSignals() {
  // Stored before the handlers are installed, so that the first signal already finds the pipe.
  // There is one slot per process: the last service to register receives the signals.
  gSignalStopFd.store(stopWrite_);
  installHandler(SIGINT, onTerminationSignal);
  installHandler(SIGTERM, onTerminationSignal);
  signalsInstalled_ = true;
}

void MultiplexService::reloadOnHangUp(std::function<void()> onHangUp) {
  // The callback is in place before SIGHUP can be delivered to the new handler.
  onHangUp_ = std::move(onHangUp);
  gSignalStopFd.store(stopWrite_);
  installHandler(SIGHUP, onHangUpSignal);
  hangUpInstalled_ = true;
}

void MultiplexService::serve() {
  // The loop is given descriptors the constructor opened; closing them remains the destructor's
  // task, so this object must outlive the run.
  MultiplexServeLoop loop({listenFd_, stopRead_, id_, handler_, onHangUp_, limits_});
  loop.run();
}

}  // namespace wp
