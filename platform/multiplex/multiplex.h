#pragma once
// The stand-in for the DOS multiplex interrupt (INT 2Fh), through which the
// editor reaches a resident callbook service.
//
// A service listens on a Unix-domain stream socket, one per identifier AH:
//   $XDG_RUNTIME_DIR/int2f/XX.sock   (XX: AH as two upper-case hex digits)
//   /tmp/int2f-UID/XX.sock           when XDG_RUNTIME_DIR is unset or empty.
// The directory must belong to this user and be closed to others (no group
// or other permission bits), and the peer must run as this user
// (SO_PEERCRED); otherwise the service counts as not installed (the rule:
// multiplex_access.h).
//
// Wire format, one call per connection (multiplex_wire.h): the registers and
// the request block with the 600-byte reply area go out; AX and the reply
// area as the service left it come back.
//
// No socket, a refused connection or one the service closes without a
// complete answer: the call returns at once with the registers and the
// reply area unchanged, which the installation check reads as "not
// installed". A service that has taken the connection but is busy (loading
// its table after a restart, or answering many others) is waited for up to
// kMultiplexAnswerWaitMs before the call gives up the same way, so a busy
// service is not taken for a vanished one.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace wp {

class SystemFaults;

struct Registers {
  std::uint16_t ax = 0, bx = 0, cx = 0, dx = 0;
  std::uint16_t bp = 0, si = 0, di = 0, flags = 0, ds = 0, es = 0;
};

inline constexpr std::size_t kReplyAreaSize = 600;
// How long a call waits for a service that has its connection to answer.
inline constexpr int kMultiplexAnswerWaitMs = 15000;

// An identifier as two upper-case hexadecimal digits ("99"), as its socket
// is named, and as messages write it, the digits and "h" ("99h").
std::string multiplexIdDigits(std::uint8_t ah);
std::string multiplexIdText(std::uint8_t ah);

// The socket directory for a runtime directory value ("" when unset).
std::string multiplexSocketDir(std::string_view xdgRuntimeDir);
// The socket path for identifier `ah` under that directory.
std::string multiplexSocketPath(std::string_view xdgRuntimeDir, std::uint8_t ah);

// One multiplex call over the socket of AH = regs.ax >> 8. `request` empty:
// a call without buffers (the installation check). Otherwise `reply` must
// hold kReplyAreaSize bytes and receives the service's reply area. Every
// system call of it is a step of `faults` (system_calls.h) when given.
void multiplexCall(std::string_view xdgRuntimeDir, Registers& regs,
                   std::string_view request, std::string* reply,
                   int timeoutMs = kMultiplexAnswerWaitMs, SystemFaults* faults = nullptr);

// The process that serves the socket at `socketPath`, as the system tells
// it of the connection's peer (not as any file says): nothing when none
// answers there, or when it is not this user's. The connection is closed
// again at once, with nothing sent: a service takes that as a call given up.
std::optional<int> multiplexServiceProcess(const std::string& socketPath, SystemFaults* faults = nullptr);

}  // namespace wp
