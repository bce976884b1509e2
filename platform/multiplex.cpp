// The multiplex call as a client of a Unix-domain stream socket (see
// multiplex.h for the path and the wire format).
//
// Every way the call can fail (no directory, a directory another user could
// have planted a socket in, no socket, a refused connection, a peer running
// as another user, a short or late answer) ends the same way: the registers
// and the reply area are left exactly as they came in. The caller reads that
// as "not installed" or "not found"; it never sees an error.
#include "platform/multiplex.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "platform/dos_error.h"
#include "platform/multiplex_access.h"
#include "platform/multiplex_wire.h"

namespace wp {

std::string multiplexSocketDir(std::string_view xdgRuntimeDir) {
  if (!xdgRuntimeDir.empty()) {
    std::string dir(xdgRuntimeDir);
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    return dir + "/int2f";
  }
  return "/tmp/int2f-" + std::to_string(static_cast<unsigned long>(::geteuid()));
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

// Closes the descriptor when the call ends, whichever way it ends.
struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

int msLeft(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

bool waitFor(int fd, short events, Clock::time_point deadline) {
  for (;;) {
    pollfd p{fd, events, 0};
    int r = ::poll(&p, 1, msLeft(deadline));
    if (r > 0) return (p.revents & (events | POLLHUP | POLLERR)) != 0;
    if (r == 0) return false;
    if (errno != EINTR) return false;
    if (msLeft(deadline) == 0) return false;
  }
}

bool sendAll(int fd, const std::string& bytes, Clock::time_point deadline) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (!waitFor(fd, POLLOUT, deadline)) return false;
      continue;
    }
    return false;
  }
  return true;
}

bool receiveExactly(int fd, std::string& out, std::size_t want, Clock::time_point deadline) {
  out.assign(want, '\0');
  std::size_t done = 0;
  while (done < want) {
    ssize_t n = ::recv(fd, out.data() + done, want - done, 0);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
      continue;
    }
    if (n == 0) return false;  // the service hung up before the answer was complete
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
      if (!waitFor(fd, POLLIN, deadline)) return false;
      continue;
    }
    return false;
  }
  return true;
}

// Connects without blocking past the deadline. A listening socket whose
// queue is full refuses with EAGAIN; that is retried until the deadline.
bool connectTo(int fd, const std::string& path, Clock::time_point deadline) {
  sockaddr_un addr{};
  if (path.size() >= sizeof(addr.sun_path)) return false;
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  for (;;) {
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof(addr)) == 0) return true;
    if (errno == EINTR) continue;
    if (errno == EINPROGRESS) {
      if (!waitFor(fd, POLLOUT, deadline)) return false;
      int soErr = 0;
      socklen_t len = sizeof(soErr);
      return ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &soErr, &len) == 0 && soErr == 0;
    }
    if (errno == EAGAIN && msLeft(deadline) > 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      continue;
    }
    return false;
  }
}

}  // namespace

void multiplexCall(std::string_view xdgRuntimeDir, Registers& regs, std::string_view request,
                   std::string* reply, int timeoutMs) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs > 0 ? timeoutMs : 0);
  const std::uint8_t ah = static_cast<std::uint8_t>(regs.ax >> 8);
  try {
    requirePrivateSocketDirectory(multiplexSocketDir(xdgRuntimeDir));
  } catch (const DosError&) {
    return;  // no service this user could trust is installed
  }

  Fd sock;
  sock.fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (sock.fd < 0) return;
  if (!connectTo(sock.fd, multiplexSocketPath(xdgRuntimeDir, ah), deadline)) return;
  if (!peerOf(sock.fd).thisUser) return;

  // With a request block the reply area travels too, always kReplyAreaSize
  // bytes on the wire whatever the caller's string holds.
  const std::string_view area = reply ? std::string_view(*reply) : std::string_view();
  if (!sendAll(sock.fd, encodeMultiplexRequest(regs, request, area), deadline)) return;

  std::string answer;
  if (!receiveExactly(sock.fd, answer, multiplexAnswerSize(!request.empty()), deadline)) return;
  decodeMultiplexAnswer(answer, regs, reply);
}

}  // namespace wp
