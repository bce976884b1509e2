#pragma once
// The open connections of a multiplex service and the rule that lets one
// more in, so that clients that connect and say nothing (or hold many
// connections) cannot keep anyone else from an answer.
//
// The rule. The service accepts every connection that waits, at once, and
// reads a client's request as soon as it comes (a sound client sends it
// whole right after connecting). To admit a connection when:
//  - its client process (the peer's pid) already holds maxPerClient
//    connections still waiting for their request, that client's oldest
//    waiting one is closed;
//  - otherwise, the service holds maxConnections, the oldest connection
//    still waiting for its request is closed (or, when every one is being
//    answered, the oldest of all).
// A newcomer is never the one turned away: it is the likeliest to be a live
// call, while the oldest waiting one has had its chance. Every connection
// also has a deadline for its request (the service's request time limit).
// This class holds the table and the rule; it makes no system call.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

namespace wp {

struct MultiplexConnection {
  using Clock = std::chrono::steady_clock;
  int fd = -1;
  pid_t client = 0;           // the peer's process, as SO_PEERCRED gives it
  std::uint64_t serial = 0;   // the order of acceptance (set by add)
  Clock::time_point deadline;  // the request must be complete by then
  std::string in;             // bytes of the request received so far
  std::size_t want = 0;       // bytes the request has in all, as far as known
  std::string out;            // the answer, once the request is complete
  std::size_t sent = 0;       // bytes of the answer sent
  bool answering = false;     // the request is complete and answered
};

class MultiplexConnections {
 public:
  MultiplexConnections(std::size_t maxConnections, std::size_t maxPerClient);

  std::size_t size() const { return conns_.size(); }
  bool empty() const { return conns_.empty(); }
  MultiplexConnection& operator[](std::size_t i) { return conns_[i]; }
  const MultiplexConnection& operator[](std::size_t i) const { return conns_[i]; }

  // The connection to close before one more of `client` comes in, by the
  // rule above; nothing when there is room.
  std::optional<std::size_t> victimFor(pid_t client) const;
  // The oldest connection still waiting for its request (for a service out
  // of descriptors); nothing when every one is being answered.
  std::optional<std::size_t> oldestWaiting() const;

  // Adds a connection (its serial is set here); returns its index.
  std::size_t add(MultiplexConnection c);
  // Takes connection i out of the table; the last one takes its index. The
  // caller closes the descriptor.
  void remove(std::size_t i);

 private:
  std::optional<std::size_t> oldestWaitingOf(const pid_t* client) const;

  std::size_t maxConnections_;
  std::size_t maxPerClient_;
  std::uint64_t nextSerial_ = 1;
  std::vector<MultiplexConnection> conns_;
};

}  // namespace wp
