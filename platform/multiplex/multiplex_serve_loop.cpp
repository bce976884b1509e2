#include "platform/multiplex/multiplex_serve_loop.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>

#include <sys/socket.h>
#include <unistd.h>

#include "platform/system/dos_error.h"
#include "platform/multiplex/multiplex_access.h"
#include "platform/multiplex/multiplex_wire.h"

namespace wp {

namespace {

// One line on standard error for a call whose answer failed.
void reportFault(std::uint8_t id, const char* what) {
  std::fprintf(stderr, "multiplex service %s: answering a call failed: %s; its connection is closed\n",
               multiplexIdText(id).c_str(), what);
  std::fflush(stderr);
}

int msFrom(std::chrono::steady_clock::time_point now, std::chrono::steady_clock::time_point t) {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(t - now).count();
  return ms < 0 ? 0 : static_cast<int>(ms) + 1;
}

}  // namespace

MultiplexServeLoop::MultiplexServeLoop(const Context& context)
    : ctx_(context),
      conns_(static_cast<std::size_t>(context.limits.maxConnections),
             static_cast<std::size_t>(context.limits.maxPerClient)) {}

void MultiplexServeLoop::run() {
  for (;;) {
    dropExpired(Clock::now());
    const int timeout = preparePoll(Clock::now());
    const int r = ctx_.sys.stepOr("poll", ctx_.path, -1,
                                  [&](Sys s) { return s.poll(pfds_.data(), pfds_.size(), timeout); });
    if (r < 0) {
      // Only a signal or a moment without memory makes poll fail on a valid
      // set: look again. Many failures in a row are a broken service.
      if (errno == EINTR || ++pollFailures_ < kMaxPollFailures) continue;
      const int e = errno;
      closeAll();
      throw DosError(errorNumberFromErrno(e), std::string("poll failed: ") + std::strerror(e));
    }
    pollFailures_ = 0;
    if ((pfds_[0].revents & POLLIN) && readStopPipe()) {
      closeAll();
      return;
    }
    serviceConnections();
    if (pfds_[1].revents & POLLIN) acceptWaiting();
  }
}

void MultiplexServeLoop::dropExpired(Clock::time_point now) {
  for (std::size_t i = conns_.size(); i-- > 0;)
    if (conns_[i].deadline <= now) closeConnection(i);
}

// The poll set: the stop pipe, the listening socket (while accepting), then
// the connections in the table's order. Returns poll's time limit: the
// nearest deadline, or none.
int MultiplexServeLoop::preparePoll(Clock::time_point now) {
  pfds_.clear();
  pfds_.push_back({ctx_.stopRead, POLLIN, 0});
  const bool paused = acceptPausedUntil_ > now;
  pfds_.push_back({ctx_.listenFd, static_cast<short>(paused ? 0 : POLLIN), 0});
  int timeout = paused ? msFrom(now, acceptPausedUntil_) : -1;
  for (std::size_t i = 0; i < conns_.size(); ++i) {
    const MultiplexConnection& c = conns_[i];
    pfds_.push_back({c.fd, static_cast<short>(c.answering ? POLLOUT : POLLIN), 0});
    const int ms = msFrom(now, c.deadline);
    if (timeout < 0 || ms < timeout) timeout = ms;
  }
  return timeout;
}

// A byte 's' on the stop pipe stops the service, a byte 'h' is a hang-up
// (several before the loop sees them make one call of onHangUp).
bool MultiplexServeLoop::readStopPipe() {
  char buf[64];
  bool stopping = false, hangUp = false;
  const auto readSome = [&](Sys s) { return s.read(ctx_.stopRead, buf, sizeof buf); };
  for (ssize_t n; (n = ctx_.sys.stepOr("read", "stop pipe", ssize_t{-1}, readSome)) > 0;)
    for (ssize_t k = 0; k < n; ++k) (buf[k] == 'h' ? hangUp : stopping) = true;
  if (stopping) return true;
  if (hangUp && ctx_.onHangUp) ctx_.onHangUp();
  return false;
}

// The connections poll found ready. The indices of the poll set match the
// table as it was when poll was called; going from the back keeps them
// right while connections are taken out.
void MultiplexServeLoop::serviceConnections() {
  for (std::size_t i = conns_.size(); i-- > 0;)
    if (pfds_[i + 2].revents != 0) advance(i);
}

// Takes every connection that waits, so that a call never waits in the
// queue behind connections that say nothing.
void MultiplexServeLoop::acceptWaiting() {
  for (;;) {
    const int fd = ctx_.sys.stepOr("accept4", ctx_.path, -1, [&](Sys s) {
      return s.accept4(ctx_.listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    });
    if (fd >= 0) {
      const Peer peer = peerOf(ctx_.sys, fd, ctx_.path);
      if (peer.thisUser) {
        admit(fd, peer.pid);
      } else {
        ctx_.sys.bestEffort("close", ctx_.path, "a peer of another user gets nothing either way",
                            [&](Sys s) { return s.close(fd); });
      }
      continue;
    }
    if (errno == EINTR || errno == ECONNABORTED) continue;
    if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
      // Out of descriptors: the oldest silent connection makes room.
      if (const std::optional<std::size_t> victim = conns_.oldestWaiting()) {
        closeConnection(*victim);
        continue;
      }
      acceptPausedUntil_ = Clock::now() + std::chrono::milliseconds(50);
    }
    return;  // EAGAIN: nobody else is waiting
  }
}

void MultiplexServeLoop::admit(int fd, pid_t client) {
  if (const std::optional<std::size_t> victim = conns_.victimFor(client)) closeConnection(*victim);
  MultiplexConnection c;
  c.fd = fd;
  c.client = client;
  c.want = kMultiplexHeaderSize;
  c.deadline = Clock::now() + std::chrono::milliseconds(ctx_.limits.requestTimeoutMs);
  advance(conns_.add(std::move(c)));  // a client's request is often there already
}

// Takes connection i as far as it goes without waiting: reads what has come,
// answers once the request is complete, sends what the socket takes, and
// closes it when it is done or broken.
void MultiplexServeLoop::advance(std::size_t i) {
  MultiplexConnection& c = conns_[i];
  if (!c.answering) {
    const Progress received = receiveRequest(c);
    if (received == Progress::waiting) return;
    if (received == Progress::broken || !answer(c)) {
      closeConnection(i);
      return;
    }
  }
  if (sendAnswer(c) != Progress::waiting) closeConnection(i);
}

// Reads all that has come of the request (not a piece per wake-up). Done:
// the request is complete; broken: the client hung up early or announced a
// block longer than any call.
MultiplexServeLoop::Progress MultiplexServeLoop::receiveRequest(MultiplexConnection& c) {
  while (c.in.size() < c.want) {
    char buf[8192];
    const std::size_t room = std::min(sizeof buf, c.want - c.in.size());
    const ssize_t n =
        ctx_.sys.stepOr("recv", ctx_.path, ssize_t{-1}, [&](Sys s) { return s.recv(c.fd, buf, room, 0); });
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return Progress::waiting;
    if (n <= 0) return Progress::broken;  // hung up or failed before the request was complete
    c.in.append(buf, static_cast<std::size_t>(n));
    if (c.in.size() == kMultiplexHeaderSize && c.want == kMultiplexHeaderSize) {
      const std::optional<std::size_t> size = multiplexRequestSize(c.in);
      if (!size) return Progress::broken;  // a block longer than any call of this system
      c.want = *size;
    }
  }
  return Progress::done;
}

// Runs the handler on the complete request and keeps its answer in c.out.
// False when the handler failed (said on standard error).
bool MultiplexServeLoop::answer(MultiplexConnection& c) {
  MultiplexRequest request = decodeMultiplexRequest(c.in);
  const bool withArea = !request.block.empty();
  try {
    ctx_.handler(request.regs, request.block, request.area);
  } catch (const std::exception& e) {
    reportFault(ctx_.id, e.what());
    return false;
  } catch (...) {
    reportFault(ctx_.id, "an exception that is no std::exception");
    return false;
  }
  c.out = encodeMultiplexAnswer(request.regs.ax, request.area, withArea);
  c.answering = true;
  return true;
}

// Sends what the socket takes (most answers fit its buffer at once). Done:
// all sent; broken: the client is gone.
MultiplexServeLoop::Progress MultiplexServeLoop::sendAnswer(MultiplexConnection& c) {
  const ssize_t n = ctx_.sys.stepOr("send", ctx_.path, ssize_t{-1}, [&](Sys s) {
    return s.send(c.fd, c.out.data() + c.sent, c.out.size() - c.sent, MSG_NOSIGNAL);
  });
  if (n > 0) c.sent += static_cast<std::size_t>(n);
  if (c.sent == c.out.size()) return Progress::done;
  if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return Progress::broken;
  return Progress::waiting;
}

void MultiplexServeLoop::closeConnection(std::size_t i) {
  const int fd = conns_[i].fd;
  ctx_.sys.bestEffort("close", ctx_.path, "the connection is over either way", [&](Sys s) { return s.close(fd); });
  conns_.remove(i);
}

void MultiplexServeLoop::closeAll() {
  while (!conns_.empty()) closeConnection(conns_.size() - 1);
}

}  // namespace wp
