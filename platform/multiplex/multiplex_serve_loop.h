#pragma once
// The loop of a multiplex service (MultiplexService::serve): one poll over
// the stop pipe, the listening socket and the open connections, each
// connection taken as far as it goes without waiting, so that no client,
// however broken, holds up another. Who is let in: multiplex_connections.h.
// Used only by multiplex_service.cpp.

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <poll.h>

#include "platform/multiplex/multiplex_connections.h"
#include "platform/multiplex/multiplex_service.h"
#include "platform/system/system_calls.h"

namespace wp {

class MultiplexServeLoop {
 public:
  struct Context {
    int listenFd;
    int stopRead;
    std::uint8_t id;
    const MultiplexService::Handler& handler;
    const std::function<void()>& onHangUp;
    MultiplexService::Limits limits;
    SystemCalls sys;
    std::string path;  // the socket's, naming the steps for the fault plan
  };
  explicit MultiplexServeLoop(const Context& context);

  // Answers calls until a stop byte comes on the stop pipe.
  void run();

 private:
  using Clock = std::chrono::steady_clock;
  enum class Progress { waiting, done, broken };

  void dropExpired(Clock::time_point now);
  int preparePoll(Clock::time_point now);
  bool readStopPipe();  // true: stop
  void serviceConnections();
  void acceptWaiting();
  void admit(int fd, pid_t client);
  void advance(std::size_t i);
  Progress receiveRequest(MultiplexConnection& c);
  bool answer(MultiplexConnection& c);
  Progress sendAnswer(MultiplexConnection& c);
  void closeConnection(std::size_t i);
  void closeAll();

  Context ctx_;
  MultiplexConnections conns_;
  std::vector<pollfd> pfds_;
  // When accept fails for want of descriptors and no connection can make
  // room, new ones wait in the queue for a moment instead of waking the
  // loop again at once.
  Clock::time_point acceptPausedUntil_{};
  static constexpr int kMaxPollFailures = 1000;
  int pollFailures_ = 0;
};

}  // namespace wp
