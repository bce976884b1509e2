#pragma once
// The other end of the multiplex call: a resident service that answers the
// calls of one identifier AH on its socket (path and wire format in
// multiplex.h). The service's own logic is a handler; this class owns the
// socket, the limits and the loop.
//
// Opening (the constructor) refuses, with DosError and a message that says
// why, when:
//  - the socket directory is a symbolic link or not a directory, belongs to
//    another user, or is open to group or others (error 70); a missing
//    directory is created closed to others (0700);
//  - another live service already answers on the identifier (error 55).
// A socket file that nobody answers on any more (a service that was killed)
// is removed and replaced.
//
// Serving. One call per connection. A connection from a process of another
// user is closed at once. The request must be complete within the time limit
// (two seconds) from the connection; a request block longer than
// kMaxRequestBlock bytes, a client that hangs up early, says nothing, or
// sends less than its length field announces, is closed without an answer
// and without delaying anyone else: every waiting connection is accepted at
// once into one poll loop, and connections that say nothing make room for
// new ones (at most `maxPerClient` waiting per client process, `maxConnections`
// in all; the rule: multiplex_connections.h). The handler gets the registers
// as sent, the request block, and the 600-byte reply area as sent (empty for
// a call without a block); what it leaves in regs.ax and in the area is the
// answer. A handler that throws gets its connection closed, and one line on
// standard error says so (with what() of a std::exception); the service goes
// on serving the others.
//
// Stopping. stop() may be called from any thread or from a signal handler;
// serve() then returns. stopOnTerminationSignals() makes SIGINT and SIGTERM
// call stop(). The destructor (only once serve() has returned) closes the
// socket and removes its file, if the file is still this service's socket.
//
// Hang-up. reloadOnHangUp(f) makes SIGHUP call f on the serving thread, from
// serve()'s loop, between two answers (several SIGHUPs before the loop sees
// them make one call). f must return quickly: a long job is started from it
// on a thread of its own, so answering goes on meanwhile.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include <sys/un.h>

#include "platform/multiplex/multiplex.h"
#include "platform/system/system_calls.h"

namespace wp {

class MultiplexService {
 public:
  using Handler = std::function<void(Registers& regs, std::string_view request, std::string& reply)>;

  struct Limits {
    int requestTimeoutMs = 2000;
    int maxConnections = 512;
    int maxPerClient = 8;
  };

  MultiplexService(std::string_view xdgRuntimeDir, std::uint8_t id, Handler handler);
  // `faults`, when given, is asked before every system call of the service
  // (system_calls.h); tests only.
  MultiplexService(std::string_view xdgRuntimeDir, std::uint8_t id, Handler handler, Limits limits,
                   SystemFaults* faults = nullptr);
  ~MultiplexService();
  MultiplexService(const MultiplexService&) = delete;
  MultiplexService& operator=(const MultiplexService&) = delete;

  // Answers calls until stop(). Returns at once when stop() came first.
  void serve();
  void stop();
  void stopOnTerminationSignals();
  void reloadOnHangUp(std::function<void()> onHangUp);

  const std::string& socketPath() const { return path_; }
  std::uint8_t id() const { return id_; }

 private:
  void openSocket(SystemCalls sys, const sockaddr_un& addr);
  void removeOwnSocketFile(SystemCalls sys);
  void closeDescriptors(SystemCalls sys);

  std::string path_;
  std::uint8_t id_;
  Handler handler_;
  Limits limits_;
  SystemFaults* faults_ = nullptr;
  int listenFd_ = -1;
  int stopRead_ = -1;
  int stopWrite_ = -1;
  unsigned long long socketDev_ = 0, socketIno_ = 0;
  bool signalsInstalled_ = false;
  bool hangUpInstalled_ = false;
  std::function<void()> onHangUp_;
};

}  // namespace wp
