// The service side of the multiplex socket: one poll loop over the listening
// socket, a stop pipe and the open connections, each with its own deadline,
// so that no client, however broken, holds up another.
#include "platform/multiplex/multiplex_service.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>

#include <sys/stat.h>
#include <sys/un.h>

#include "platform/system/dos_error.h"
#include "platform/multiplex/multiplex_access.h"
#include "platform/multiplex/multiplex_serve_loop.h"
#include "platform/multiplex/multiplex_wire.h"
#include "platform/system/system_calls.h"

namespace wp {

namespace {

[[noreturn]] void failFromErrno(int e, const std::string& what) {
  throw DosError(errorNumberFromErrno(e), what + ": " + std::strerror(e));
}

bool fillAddress(sockaddr_un& addr, const std::string& path) {
  addr = sockaddr_un{};
  if (path.size() >= sizeof(addr.sun_path)) return false;
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  return true;
}

DosError identifierTaken(std::uint8_t id, const std::string& path) {
  return DosError(err::kFileAlreadyOpen, "another service already answers on identifier " +
                                             multiplexIdText(id) + " (" + path + ")");
}

// Another service on the path? A socket file that refuses connections is
// left over from a service that died, and is removed.
void clearStaleSocket(SystemCalls sys, const std::string& path, std::uint8_t id) {
  struct stat st {};
  if (sys.stepOr("lstat", path, -1, [&](Sys s) { return s.lstat(path, &st); }) != 0) {
    if (errno == ENOENT) return;
    failFromErrno(errno, "cannot examine " + path);
  }
  if (!S_ISSOCK(st.st_mode))
    throw DosError(err::kFileAlreadyExists, path + " exists and is not a socket; not touching it");
  sockaddr_un addr{};
  fillAddress(addr, path);
  const int fd = sys.stepOr("socket", path, -1,
                            [](Sys s) { return s.socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0); });
  if (fd < 0) failFromErrno(errno, "cannot create a socket");
  const int r = sys.stepOr("connect", path, -1, [&](Sys s) {
    return s.connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof(addr));
  });
  const int e = errno;
  sys.bestEffort("close", path, "only the answer of connect mattered", [&](Sys s) { return s.close(fd); });
  if (r == 0 || e == EAGAIN || e == EINPROGRESS) throw identifierTaken(id, path);
  if (e != ECONNREFUSED) failFromErrno(e, "cannot examine " + path);
  if (sys.stepOr("unlink", path, -1, [&](Sys s) { return s.unlink(path); }) != 0 && errno != ENOENT)
    failFromErrno(errno, "cannot remove stale " + path);
}

// The stop pipe of the service whose signal handlers are installed. A byte
// 's' on it stops the service, a byte 'h' is a hang-up.
std::atomic<int> gSignalStopFd{-1};

// In a signal handler: a SystemCalls without a plan runs the call and
// nothing else (no allocation, errno kept).
void signalByte(char b) {
  const int fd = gSignalStopFd.load();
  if (fd < 0) return;
  SystemCalls().bestEffort("write", "stop pipe", "a full pipe already holds a byte that wakes the loop",
                           [&](Sys s) { return s.write(fd, &b, 1); });
}

extern "C" void onTerminationSignal(int) { signalByte('s'); }
extern "C" void onHangUpSignal(int) { signalByte('h'); }

void installHandler(SystemCalls sys, int signo, void (*handler)(int)) {
  struct sigaction sa {};
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  if (sys.stepOr("sigaction", "", -1, [&](Sys s) { return s.sigaction(signo, &sa, nullptr); }) != 0)
    failFromErrno(errno, "cannot take signal " + std::to_string(signo));
}

void defaultHandler(SystemCalls sys, int signo) {
  struct sigaction sa {};
  sa.sa_handler = SIG_DFL;
  sigemptyset(&sa.sa_mask);
  sys.bestEffort("sigaction", "", "a valid signal's default cannot be refused",
                 [&](Sys s) { return s.sigaction(signo, &sa, nullptr); });
}

}  // namespace

MultiplexService::MultiplexService(std::string_view xdgRuntimeDir, std::uint8_t id, Handler handler)
    : MultiplexService(xdgRuntimeDir, id, std::move(handler), Limits{}) {}

MultiplexService::MultiplexService(std::string_view xdgRuntimeDir, std::uint8_t id, Handler handler,
                                   Limits limits, SystemFaults* faults)
    : path_(multiplexSocketPath(xdgRuntimeDir, id)), id_(id), handler_(std::move(handler)),
      limits_(limits), faults_(faults) {
  if (limits_.maxConnections < 1) limits_.maxConnections = 1;
  if (limits_.maxPerClient < 1) limits_.maxPerClient = 1;
  sockaddr_un addr{};
  if (!fillAddress(addr, path_)) throw DosError(err::kBadFileName, "socket path too long: " + path_);
  const SystemCalls sys(faults_);
  preparePrivateSocketDirectory(sys, multiplexSocketDir(xdgRuntimeDir));
  clearStaleSocket(sys, path_, id_);

  int pipeFds[2];
  if (sys.stepOr("pipe2", "stop pipe", -1, [&](Sys s) { return s.pipe2(pipeFds, O_NONBLOCK | O_CLOEXEC); }) != 0)
    failFromErrno(errno, "cannot create the stop pipe");
  stopRead_ = pipeFds[0];
  stopWrite_ = pipeFds[1];
  try {
    openSocket(sys, addr);
  } catch (...) {
    closeDescriptors(sys);
    throw;
  }
}

// The listening socket, bound to path_ and remembered by its inode, so that
// only this service's own file is ever removed.
void MultiplexService::openSocket(SystemCalls sys, const sockaddr_un& addr) {
  listenFd_ = sys.stepOr("socket", path_, -1,
                         [](Sys s) { return s.socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0); });
  if (listenFd_ < 0) failFromErrno(errno, "cannot create a socket");
  if (sys.stepOr("bind", path_, -1, [&](Sys s) {
        return s.bind(listenFd_, reinterpret_cast<const sockaddr*>(&addr), sizeof(addr));
      }) != 0) {
    if (errno == EADDRINUSE) throw identifierTaken(id_, path_);
    failFromErrno(errno, "cannot bind " + path_);
  }
  struct stat st {};
  if (sys.stepOr("lstat", path_, -1, [&](Sys s) { return s.lstat(path_, &st); }) != 0) {
    // Without its inode the service could never tell its own file later:
    // the file just bound goes, and the start fails.
    const int e = errno;
    sys.bestEffort("unlink", path_, "a socket file nobody answers on is cleared by the next service",
                   [&](Sys s) { return s.unlink(path_); });
    failFromErrno(e, "cannot examine " + path_);
  }
  socketDev_ = st.st_dev;
  socketIno_ = st.st_ino;
  if (sys.stepOr("listen", path_, -1, [&](Sys s) { return s.listen(listenFd_, 128); }) != 0) {
    const int e = errno;
    removeOwnSocketFile(sys);
    failFromErrno(e, "cannot listen on " + path_);
  }
}

// Removes the socket file while it is still the socket this service bound.
// When that cannot be told, the file stays: refusing connections, it is
// cleared by the next service that starts on the identifier.
void MultiplexService::removeOwnSocketFile(SystemCalls sys) {
  struct stat st {};
  const bool own = sys.stepOr("lstat", path_, -1, [&](Sys s) { return s.lstat(path_, &st); }) == 0 &&
                   S_ISSOCK(st.st_mode) && static_cast<unsigned long long>(st.st_dev) == socketDev_ &&
                   static_cast<unsigned long long>(st.st_ino) == socketIno_;
  if (own)
    sys.bestEffort("unlink", path_, "a socket file nobody answers on is cleared by the next service",
                   [&](Sys s) { return s.unlink(path_); });
}

void MultiplexService::closeDescriptors(SystemCalls sys) {
  for (int* fd : {&listenFd_, &stopRead_, &stopWrite_}) {
    if (*fd < 0) continue;
    sys.bestEffort("close", path_, "the service is going away either way", [&](Sys s) { return s.close(*fd); });
    *fd = -1;
  }
}

MultiplexService::~MultiplexService() {
  const SystemCalls sys(faults_);
  if (signalsInstalled_ || hangUpInstalled_) {
    int expected = stopWrite_;
    if (gSignalStopFd.compare_exchange_strong(expected, -1)) {
      if (signalsInstalled_) {
        defaultHandler(sys, SIGINT);
        defaultHandler(sys, SIGTERM);
      }
      if (hangUpInstalled_) defaultHandler(sys, SIGHUP);
    }
  }
  const int listenFd = listenFd_;
  sys.bestEffort("close", path_, "the service is going away either way", [&](Sys s) { return s.close(listenFd); });
  listenFd_ = -1;
  removeOwnSocketFile(sys);
  closeDescriptors(sys);
}

void MultiplexService::stop() {
  const char b = 's';
  SystemCalls(faults_).bestEffort("write", "stop pipe", "a full pipe already holds a byte that wakes the loop",
                                  [&](Sys s) { return s.write(stopWrite_, &b, 1); });
}

void MultiplexService::stopOnTerminationSignals() {
  gSignalStopFd.store(stopWrite_);
  const SystemCalls sys(faults_);
  installHandler(sys, SIGINT, onTerminationSignal);
  installHandler(sys, SIGTERM, onTerminationSignal);
  signalsInstalled_ = true;
}

void MultiplexService::reloadOnHangUp(std::function<void()> onHangUp) {
  onHangUp_ = std::move(onHangUp);
  gSignalStopFd.store(stopWrite_);
  installHandler(SystemCalls(faults_), SIGHUP, onHangUpSignal);
  hangUpInstalled_ = true;
}

void MultiplexService::serve() {
  MultiplexServeLoop loop({listenFd_, stopRead_, id_, handler_, onHangUp_, limits_, SystemCalls(faults_), path_});
  loop.run();
}

}  // namespace wp
