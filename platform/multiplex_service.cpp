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
#include "platform/multiplex_wire.h"

namespace wp {

namespace {

using Clock = std::chrono::steady_clock;

[[noreturn]] void failFromErrno(const std::string& what) {
  const int e = errno;
  throw DosError(errorNumberFromErrno(e), what + ": " + std::strerror(e));
}

// The directory must be ours alone; created so when it is missing.
void ensurePrivateDirectory(const std::string& dir) {
  struct stat st {};
  if (::lstat(dir.c_str(), &st) != 0) {
    if (errno != ENOENT) failFromErrno("cannot examine socket directory " + dir);
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
      failFromErrno("cannot create socket directory " + dir);
    if (::lstat(dir.c_str(), &st) != 0) failFromErrno("cannot examine socket directory " + dir);
    // mkdir honours the umask; what we just made is ours to set exactly.
    if (S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 07777) != 0700) {
      if (::chmod(dir.c_str(), 0700) != 0) failFromErrno("cannot close socket directory " + dir);
      st.st_mode = (st.st_mode & ~07777) | 0700;
    }
  }
  if (S_ISLNK(st.st_mode) || !S_ISDIR(st.st_mode))
    throw DosError(err::kPermissionDenied,
                   "socket directory " + dir + " is not a directory (or is a symbolic link)");
  if (st.st_uid != ::geteuid())
    throw DosError(err::kPermissionDenied,
                   "socket directory " + dir + " belongs to another user (uid " +
                       std::to_string(static_cast<unsigned long>(st.st_uid)) + ")");
  if ((st.st_mode & 077) != 0)
    throw DosError(err::kPermissionDenied, "socket directory " + dir +
                                               " is open to other users; it must be mode 0700");
}

bool fillAddress(sockaddr_un& addr, const std::string& path) {
  addr = sockaddr_un{};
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
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) failFromErrno("cannot create a socket");
  int r = ::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof(addr));
  int e = errno;
  ::close(fd);
  if (r == 0 || e == EAGAIN || e == EINPROGRESS)
    throw DosError(err::kFileAlreadyOpen, "another service already answers on identifier " +
                                              multiplexIdText(id) + " (" + path + ")");
  if (e != ECONNREFUSED) {
    errno = e;
    failFromErrno("cannot examine " + path);
  }
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) failFromErrno("cannot remove stale " + path);
}

// The stop pipe of the service whose signal handlers are installed. A byte
// 's' on it stops the service, a byte 'h' is a hang-up.
std::atomic<int> gSignalStopFd{-1};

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

// One line on standard error for a call whose answer failed.
void reportFault(std::uint8_t id, const char* what) {
  std::fprintf(stderr, "multiplex service %s: answering a call failed: %s; its connection is closed\n",
               multiplexIdText(id).c_str(), what);
  std::fflush(stderr);
}

struct Connection {
  int fd = -1;
  Clock::time_point deadline;
  std::string in;         // bytes received so far
  std::size_t want = kMultiplexHeaderSize;  // bytes the request has in all, once known
  std::string out;        // the answer, once the request is complete
  std::size_t sent = 0;
  bool answering = false;
};

}  // namespace

MultiplexService::MultiplexService(std::string_view xdgRuntimeDir, std::uint8_t id, Handler handler)
    : MultiplexService(xdgRuntimeDir, id, std::move(handler), Limits{}) {}

MultiplexService::MultiplexService(std::string_view xdgRuntimeDir, std::uint8_t id, Handler handler,
                                   Limits limits)
    : path_(multiplexSocketPath(xdgRuntimeDir, id)), id_(id), handler_(std::move(handler)),
      limits_(limits) {
  if (limits_.maxConnections < 1) limits_.maxConnections = 1;
  sockaddr_un addr{};
  if (!fillAddress(addr, path_))
    throw DosError(err::kBadFileName, "socket path too long: " + path_);
  ensurePrivateDirectory(multiplexSocketDir(xdgRuntimeDir));
  clearStaleSocket(path_, id_);

  int pipeFds[2];
  if (::pipe2(pipeFds, O_NONBLOCK | O_CLOEXEC) != 0) failFromErrno("cannot create the stop pipe");
  stopRead_ = pipeFds[0];
  stopWrite_ = pipeFds[1];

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
    if (e == EADDRINUSE)
      throw DosError(err::kFileAlreadyOpen, "another service already answers on identifier " +
                                                multiplexIdText(id_) + " (" + path_ + ")");
    errno = e;
    failFromErrno("cannot bind " + path_);
  }
  struct stat st {};
  if (::lstat(path_.c_str(), &st) == 0) {
    socketDev_ = st.st_dev;
    socketIno_ = st.st_ino;
  }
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

void MultiplexService::stop() {
  const char b = 's';
  [[maybe_unused]] ssize_t n = ::write(stopWrite_, &b, 1);
}

void MultiplexService::stopOnTerminationSignals() {
  gSignalStopFd.store(stopWrite_);
  installHandler(SIGINT, onTerminationSignal);
  installHandler(SIGTERM, onTerminationSignal);
  signalsInstalled_ = true;
}

void MultiplexService::reloadOnHangUp(std::function<void()> onHangUp) {
  onHangUp_ = std::move(onHangUp);
  gSignalStopFd.store(stopWrite_);
  installHandler(SIGHUP, onHangUpSignal);
  hangUpInstalled_ = true;
}

void MultiplexService::serve() {
  std::vector<Connection> conns;
  std::vector<pollfd> pfds;
  auto closeConn = [&](std::size_t i) {
    ::close(conns[i].fd);
    conns[i] = std::move(conns.back());
    conns.pop_back();
  };

  // Takes connection i as far as it goes without waiting: reads what has
  // come (all of it, not a piece per wake-up), answers once the request is
  // complete, sends what the socket takes, and closes it when it is done
  // or broken.
  auto advance = [&](std::size_t i) {
    Connection& c = conns[i];
    if (c.answering) {
      ssize_t n = ::send(c.fd, c.out.data() + c.sent, c.out.size() - c.sent, MSG_NOSIGNAL);
      if (n > 0) c.sent += static_cast<std::size_t>(n);
      if (c.sent == c.out.size() || (n < 0 && errno != EAGAIN && errno != EINTR)) closeConn(i);
      return;
    }
    while (c.in.size() < c.want) {
      char buf[8192];
      const std::size_t room = std::min(sizeof buf, c.want - c.in.size());
      ssize_t n = ::recv(c.fd, buf, room, 0);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && errno == EAGAIN) return;  // the rest comes later
      if (n <= 0) {  // hung up or failed before the request was complete
        closeConn(i);
        return;
      }
      c.in.append(buf, static_cast<std::size_t>(n));
      if (c.in.size() == kMultiplexHeaderSize && c.want == kMultiplexHeaderSize) {
        const std::uint32_t len = getU32(c.in, 8);
        if (len > kMaxRequestBlock) {
          closeConn(i);
          return;
        }
        c.want = kMultiplexHeaderSize + len + (len > 0 ? kReplyAreaSize : 0);
      }
    }

    Registers regs;
    regs.ax = getU16(c.in, 0);
    regs.bx = getU16(c.in, 2);
    regs.cx = getU16(c.in, 4);
    regs.dx = getU16(c.in, 6);
    const std::size_t len = c.want - kMultiplexHeaderSize - (c.want > kMultiplexHeaderSize ? kReplyAreaSize : 0);
    std::string_view request(c.in.data() + kMultiplexHeaderSize, len);
    std::string area = len > 0 ? c.in.substr(kMultiplexHeaderSize + len) : std::string();
    try {
      handler_(regs, request, area);
    } catch (const std::exception& e) {
      reportFault(id_, e.what());
      closeConn(i);
      return;
    } catch (...) {
      reportFault(id_, "an exception that is no std::exception");
      closeConn(i);
      return;
    }
    if (len > 0) area.resize(kReplyAreaSize, ' ');
    c.out.clear();
    putU16(c.out, regs.ax);
    c.out += area;
    c.answering = true;
    // Most answers fit the socket buffer at once.
    ssize_t w = ::send(c.fd, c.out.data(), c.out.size(), MSG_NOSIGNAL);
    if (w > 0) c.sent = static_cast<std::size_t>(w);
    if (c.sent == c.out.size() || (w < 0 && errno != EAGAIN && errno != EINTR)) closeConn(i);
  };

  // When accept fails for want of descriptors, new connections wait in the
  // queue for a moment instead of waking the loop again at once.
  Clock::time_point acceptPausedUntil{};

  for (;;) {
    // Drop connections past their deadline.
    const auto now = Clock::now();
    for (std::size_t i = conns.size(); i-- > 0;)
      if (conns[i].deadline <= now) closeConn(i);

    pfds.clear();
    pfds.push_back({stopRead_, POLLIN, 0});
    const bool paused = acceptPausedUntil > now;
    const bool accepting = static_cast<int>(conns.size()) < limits_.maxConnections && !paused;
    pfds.push_back({listenFd_, static_cast<short>(accepting ? POLLIN : 0), 0});
    auto msUntil = [now](Clock::time_point t) {
      return static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(t - now).count()) + 1;
    };
    int timeout = paused ? msUntil(acceptPausedUntil) : -1;
    for (const Connection& c : conns) {
      pfds.push_back({c.fd, static_cast<short>(c.answering ? POLLOUT : POLLIN), 0});
      const int ms = msUntil(c.deadline);
      if (timeout < 0 || ms < timeout) timeout = ms;
    }

    int r = ::poll(pfds.data(), pfds.size(), timeout);
    if (r < 0) {
      if (errno == EINTR) continue;
      failFromErrno("poll failed");
    }
    if (pfds[0].revents & POLLIN) {
      char buf[64];
      bool stopping = false, hangUp = false;
      for (ssize_t n; (n = ::read(stopRead_, buf, sizeof buf)) > 0;)
        for (ssize_t k = 0; k < n; ++k) (buf[k] == 'h' ? hangUp : stopping) = true;
      if (stopping) {
        for (const Connection& c : conns) ::close(c.fd);
        return;
      }
      if (hangUp && onHangUp_) onHangUp_();
    }

    // Work on the connections first (the indices of pfds match conns as
    // they were when poll was called), from the back so removal is safe.
    for (std::size_t i = conns.size(); i-- > 0;)
      if (pfds[i + 2].revents != 0) advance(i);

    if (pfds[1].revents & POLLIN) {
      while (static_cast<int>(conns.size()) < limits_.maxConnections) {
        int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
          if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM)
            acceptPausedUntil = Clock::now() + std::chrono::milliseconds(50);
          break;  // EAGAIN: nobody else is waiting
        }
        if (!peerIsThisUser(fd)) {
          ::close(fd);
          continue;
        }
        Connection c;
        c.fd = fd;
        c.deadline = Clock::now() + std::chrono::milliseconds(limits_.requestTimeoutMs);
        conns.push_back(std::move(c));
        advance(conns.size() - 1);  // a client's request is often there already
      }
    }
  }
}

}  // namespace wp
