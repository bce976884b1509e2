// The multiplex call as a client of a Unix-domain stream socket (see
// multiplex.h for the path and the wire format).
//
// Every way the call can fail (no directory, a directory another user could
// have planted a socket in, no socket, a refused connection, a peer running
// as another user, a short or late answer) ends the same way: the registers
// and the reply area are left exactly as they came in. The caller reads that
// as "not installed" or "not found"; it never sees an error.
#include "platform/multiplex/multiplex.h"

#include <cerrno>
#include <chrono>
#include <cstring>

#include <sys/un.h>

#include "platform/system/dos_error.h"
#include "platform/multiplex/multiplex_access.h"
#include "platform/multiplex/multiplex_wire.h"
#include "platform/system/system_calls.h"

namespace wp {

std::string multiplexSocketDir(std::string_view xdgRuntimeDir) {
  if (!xdgRuntimeDir.empty()) {
    std::string dir(xdgRuntimeDir);
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    return dir + "/int2f";
  }
  return "/tmp/int2f-" + std::to_string(static_cast<unsigned long>(Sys::effectiveUid()));
}

std::string multiplexIdDigits(std::uint8_t ah) {
  static const char kHex[] = "0123456789ABCDEF";
  return {kHex[ah >> 4], kHex[ah & 0x0F]};
}

std::string multiplexIdText(std::uint8_t ah) { return multiplexIdDigits(ah) + "h"; }

std::string multiplexSocketPath(std::string_view xdgRuntimeDir, std::uint8_t ah) {
  return multiplexSocketDir(xdgRuntimeDir) + "/" + multiplexIdDigits(ah) + ".sock";
}

namespace {

using Clock = std::chrono::steady_clock;

int msLeft(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

// One call's connection: every system call of it is a step of `sys` on the
// socket's path, and the descriptor is closed when the call ends, whichever
// way it ends.
class Connection {
 public:
  Connection(SystemCalls sys, std::string path, Clock::time_point deadline)
      : sys_(sys), path_(std::move(path)), deadline_(deadline) {}
  ~Connection() {
    if (fd_ >= 0)
      sys_.bestEffort("close", path_, "the call is over either way", [&](Sys s) { return s.close(fd_); });
  }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  bool openSocket();
  bool connectToService();
  bool peerIsThisUser() const { return peerOf(sys_, fd_, path_).thisUser; }
  Peer peer() const { return peerOf(sys_, fd_, path_); }
  bool sendAll(const std::string& bytes);
  bool receiveExactly(std::string& out, std::size_t want);

 private:
  bool waitFor(short events);

  SystemCalls sys_;
  std::string path_;
  Clock::time_point deadline_;
  int fd_ = -1;
};

bool Connection::openSocket() {
  fd_ = sys_.stepOr("socket", path_, -1,
                    [](Sys s) { return s.socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0); });
  return fd_ >= 0;
}

bool Connection::waitFor(short events) {
  for (;;) {
    pollfd p{fd_, events, 0};
    const int r = sys_.stepOr("poll", path_, -1, [&](Sys s) { return s.poll(&p, 1, msLeft(deadline_)); });
    if (r > 0) return (p.revents & (events | POLLHUP | POLLERR)) != 0;
    if (r == 0) return false;
    if (errno != EINTR) return false;
    if (msLeft(deadline_) == 0) return false;
  }
}

bool Connection::sendAll(const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = sys_.stepOr("send", path_, ssize_t{-1}, [&](Sys s) {
      return s.send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    });
    if (n > 0) {
      done += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (!waitFor(POLLOUT)) return false;
      continue;
    }
    return false;
  }
  return true;
}

bool Connection::receiveExactly(std::string& out, std::size_t want) {
  out.assign(want, '\0');
  std::size_t done = 0;
  while (done < want) {
    const ssize_t n = sys_.stepOr("recv", path_, ssize_t{-1},
                                  [&](Sys s) { return s.recv(fd_, out.data() + done, want - done, 0); });
    if (n > 0) {
      done += static_cast<std::size_t>(n);
      continue;
    }
    if (n == 0) return false;  // the service hung up before the answer was complete
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
      if (!waitFor(POLLIN)) return false;
      continue;
    }
    return false;
  }
  return true;
}

// Connects without blocking past the deadline. A listening socket whose
// queue is full refuses with EAGAIN; that is retried every 5 ms until the
// deadline.
bool Connection::connectToService() {
  sockaddr_un addr{};
  if (path_.size() >= sizeof(addr.sun_path)) return false;
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, path_.c_str(), path_.size() + 1);
  for (;;) {
    const int r = sys_.stepOr("connect", path_, -1, [&](Sys s) {
      return s.connect(fd_, reinterpret_cast<const sockaddr*>(&addr), sizeof(addr));
    });
    if (r == 0) return true;
    if (errno == EINTR) continue;
    if (errno == EINPROGRESS) {
      if (!waitFor(POLLOUT)) return false;
      int soErr = 0;
      socklen_t len = sizeof(soErr);
      return sys_.stepOr("getsockopt", path_, -1, [&](Sys s) {
               return s.getsockopt(fd_, SOL_SOCKET, SO_ERROR, &soErr, &len);
             }) == 0 &&
             soErr == 0;
    }
    if (errno == EAGAIN && msLeft(deadline_) > 0) {
      sys_.bestEffort("poll", path_, "a pause before the next try; the deadline bounds the tries",
                      [](Sys s) { return s.poll(nullptr, 0, 5); });
      continue;
    }
    return false;
  }
}

}  // namespace

void multiplexCall(std::string_view xdgRuntimeDir, Registers& regs, std::string_view request,
                   std::string* reply, int timeoutMs, SystemFaults* faults) {
  const SystemCalls sys(faults);
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs > 0 ? timeoutMs : 0);
  const std::uint8_t ah = static_cast<std::uint8_t>(regs.ax >> 8);
  try {
    requirePrivateSocketDirectory(sys, multiplexSocketDir(xdgRuntimeDir));
  } catch (const DosError&) {
    return;  // no service this user could trust is installed
  }

  Connection conn(sys, multiplexSocketPath(xdgRuntimeDir, ah), deadline);
  if (!conn.openSocket() || !conn.connectToService() || !conn.peerIsThisUser()) return;

  // With a request block the reply area travels too, always kReplyAreaSize
  // bytes on the wire whatever the caller's string holds.
  const std::string_view area = reply ? std::string_view(*reply) : std::string_view();
  if (!conn.sendAll(encodeMultiplexRequest(regs, request, area))) return;

  std::string answer;
  if (!conn.receiveExactly(answer, multiplexAnswerSize(!request.empty()))) return;
  decodeMultiplexAnswer(answer, regs, reply);
}

std::optional<int> multiplexServiceProcess(const std::string& socketPath, SystemFaults* faults) {
  const SystemCalls sys(faults);
  Connection conn(sys, socketPath, Clock::now() + std::chrono::milliseconds(kMultiplexAnswerWaitMs));
  if (!conn.openSocket() || !conn.connectToService()) return std::nullopt;
  const Peer peer = conn.peer();
  if (!peer.thisUser || peer.pid <= 0) return std::nullopt;
  return static_cast<int>(peer.pid);
}

}  // namespace wp
