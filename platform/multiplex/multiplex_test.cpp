// The multiplex client and the service piece together over real sockets in a
// private temporary runtime directory, plus raw fake peers for what a sound
// service would never do (hang, answer half, run as another user).
#include "platform/multiplex/multiplex.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/system/dos_error.h"
#include "platform/multiplex/multiplex_service.h"
#include "platform/multiplex/multiplex_wire.h"

namespace wp {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// A private runtime directory for one test. The tests declare it before the service they start in
// it, so the service is destroyed first and can still remove its socket file before the tree goes.
class TempRuntimeDir {
 public:
  TempRuntimeDir() {
    // mkdtemp writes the unique name over the six X's in place, so the template must be a writable
    // string rather than a literal; path_ keeps its own copy of the result.
    std::string tmpl = (fs::temp_directory_path() / "mpx-test-XXXXXX").string();
    path_ = ::mkdtemp(tmpl.data());
  }
  ~TempRuntimeDir() {
    // The error code overloads keep the destructor from throwing, for instance when a test never
    // created the socket directory. Full owner rights are put back first because some tests change
    // the directory's mode, and the removal has to list and empty it.
    std::error_code ec;
    fs::permissions(dir(), fs::perms::owner_all, ec);
    fs::remove_all(path_, ec);
  }
  const std::string& path() const { return path_; }
  std::string dir() const { return multiplexSocketDir(path_); }

 private:
  std::string path_;
};

// Appends v low byte first, the order of the bytes on the wire: 0x9901 becomes 01 99.
void putU16(std::string& out, std::uint16_t v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>(v >> 8);
}

// A service answering the installation check for its identifier and, for a
// lookup, echoing what it got into the reply area: the registers at offset
// 0, the block's length at 8, then the first bytes of the block.
void echoHandler(Registers& regs, std::string_view request, std::string& reply) {
  // The low byte of AX chooses the behaviour: 0x00 is the check (0x9900 becomes 0x9901), 0xEE and
  // 0xEF throw to exercise both catch branches of the serve loop, and the rest are lookups.
  if ((regs.ax & 0xFF) == 0) {
    regs.ax = static_cast<std::uint16_t>((regs.ax & 0xFF00) | 0x01);
    return;
  }
  if ((regs.ax & 0xFF) == 0xEE) throw std::runtime_error("handler fault");
  if ((regs.ax & 0xFF) == 0xEF) throw 42;
  std::string head;
  putU16(head, regs.ax);
  putU16(head, regs.bx);
  putU16(head, regs.cx);
  putU16(head, regs.dx);
  putU16(head, static_cast<std::uint16_t>(request.size()));
  head += request.substr(0, 40);
  // Overwrites exactly as many bytes as head holds, so a 600-byte area stays 600 bytes and
  // whatever lies behind the head survives. The head is at most 10 + 40 = 50 bytes.
  reply.replace(0, head.size(), head);
  // Set last, since the head has to carry the AX that was sent. The value differs from the
  // requests' own, so a test can tell an answered call from one that left the registers alone.
  regs.ax = 0x1234;
}

// A service with its serving thread. The service's constructor has already bound the socket and is
// listening when it returns, so a client may connect as soon as this object exists, even if the
// thread has not reached its loop yet. If that constructor throws, no thread is started.
class RunningService {
 public:
  RunningService(const std::string& xdg, std::uint8_t id,
                 MultiplexService::Handler h = echoHandler,
                 MultiplexService::Limits limits = {})
      : service_(xdg, id, std::move(h), limits), thread_([this] { service_.serve(); }) {}
  ~RunningService() {
    // The stop byte makes serve() return, and the join waits for that; only then may the members
    // be destroyed, because the service's destructor closes descriptors that the loop polls.
    service_.stop();
    thread_.join();
  }
  MultiplexService& service() { return service_; }

 private:
  // Must stay declared before thread_: members are initialised in this order, and the thread uses
  // service_ at once.
  MultiplexService service_;
  std::thread thread_;
};

// Connects without sending anything and returns the descriptor, which the caller closes, or -1.
// The socket is blocking, so a connect that meets a full listen queue waits for room instead of
// failing; a test may therefore open more connections than the queue holds.
int rawConnect(const std::string& path) {
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Stands in for a service: binds and listens on the path and returns the descriptor, or -1. The
// directory must exist already. A client can connect before accept is called, since the kernel
// queues it.
int rawListen(const std::string& path) {
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 8) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// True when the service closed the connection within `ms` without sending a
// byte (end of file, or a reset when it left unread bytes behind).
bool closedWithoutAnswer(int fd, int ms) {
  // The poll bounds the wait, so the recv after it does not block. A timeout counts as not closed.
  // When a byte did arrive, recv returns 1 and takes it off the socket, and the result is false.
  pollfd p{fd, POLLIN, 0};
  if (::poll(&p, 1, ms) <= 0) return false;
  char c;
  return ::recv(fd, &c, 1, 0) <= 0;
}

// Builds a request block with the callsign at offset 6. For a six-letter callsign the block is 6 +
// 6 + 500 + 1 = 513 bytes long. In the echoed reply area the callsign appears at 10 + 6 = 16,
// behind the ten bytes of registers and length.
std::string lookupBlock(std::string_view callsign) {
  // The explicit length 6 keeps the zero bytes; without it the string would end after the first
  // byte.
  std::string block("\x04\0\0\0\0?", 6);
  block += callsign;
  block += std::string(500, ' ');
  block += '\0';
  return block;
}

// The identifier is written as two upper-case hexadecimal digits with a leading zero, so 0x09
// gives 09.sock and 0xC8 gives C8.sock.
TEST(MultiplexPaths, FollowTheRuntimeDirectoryAndTheIdentifier) {
  EXPECT_EQ(multiplexSocketDir("/run/user/5"), "/run/user/5/int2f");
  EXPECT_EQ(multiplexSocketPath("/run/user/5", 0x99), "/run/user/5/int2f/99.sock");
  EXPECT_EQ(multiplexSocketPath("/run/user/5", 0x09), "/run/user/5/int2f/09.sock");
  EXPECT_EQ(multiplexSocketPath("/run/user/5", 0xC8), "/run/user/5/int2f/C8.sock");
  EXPECT_EQ(multiplexSocketPath("", 0xAB),
            "/tmp/int2f-" + std::to_string(::geteuid()) + "/AB.sock");
  // Messages name the identifier as the digits and "h".
  EXPECT_EQ(multiplexIdText(0x99), "99h");
  EXPECT_EQ(multiplexIdText(0x0A), "0Ah");
  EXPECT_EQ(multiplexIdText(0xFF), "FFh");
}

TEST(Multiplex, InstalledServiceAnswersTheCheckAndCarriesTheReplyArea) {
  TempRuntimeDir rt;
  RunningService svc(rt.path(), 0x99);

  Registers check;
  check.ax = 0x9900;
  multiplexCall(rt.path(), check, {}, nullptr);
  EXPECT_EQ(check.ax, 0x9901);

  const std::string block = lookupBlock("N0CALL");
  std::string area(kReplyAreaSize, ' ');
  // A mark in the last byte of the area. The handler writes only at the front, so the mark comes
  // back only if all 600 bytes travelled both ways.
  area[599] = 'Z';
  Registers regs;
  regs.ax = 0x9901;
  // Each register gets a different value with two different bytes, so a swapped register or a
  // swapped byte order shows in the echo.
  regs.bx = 0x0102;
  regs.cx = 0x0304;
  regs.dx = 0x0506;
  regs.si = 0x7777;  // not on the wire, left alone
  multiplexCall(rt.path(), regs, block, &area);
  EXPECT_EQ(regs.ax, 0x1234);
  EXPECT_EQ(regs.si, 0x7777);
  ASSERT_EQ(area.size(), kReplyAreaSize);
  std::string expectHead;
  putU16(expectHead, 0x9901);
  putU16(expectHead, 0x0102);
  putU16(expectHead, 0x0304);
  putU16(expectHead, 0x0506);
  putU16(expectHead, static_cast<std::uint16_t>(block.size()));
  expectHead += block.substr(0, 40);
  EXPECT_EQ(area.substr(0, expectHead.size()), expectHead);
  // The head is 8 + 2 + 40 = 50 bytes, so this compares the 549 blanks at offsets 50 to 598 and
  // leaves the mark at 599 to the next check.
  EXPECT_EQ(area.substr(expectHead.size(), 600 - expectHead.size() - 1),
            std::string(600 - expectHead.size() - 1, ' '));
  EXPECT_EQ(area[599], 'Z');  // the area went there and back whole

  // Another identifier has no socket: not installed.
  Registers other;
  other.ax = 0x0900;
  multiplexCall(rt.path(), other, {}, nullptr);
  EXPECT_EQ(other.ax, 0x0900);
}

TEST(Multiplex, NoServiceLeavesRegistersAndAreaUnchanged) {
  TempRuntimeDir rt;
  Registers regs;
  regs.ax = 0x9901;
  std::string area(kReplyAreaSize, ' ');
  multiplexCall(rt.path(), regs, lookupBlock("N0CALL"), &area);  // no directory at all
  EXPECT_EQ(regs.ax, 0x9901);
  EXPECT_EQ(area, std::string(kReplyAreaSize, ' '));

  { RunningService svc(rt.path(), 0x99); }  // came and went: directory stays, socket gone
  EXPECT_FALSE(fs::exists(multiplexSocketPath(rt.path(), 0x99)));
  // Now the directory exists but holds no socket, so the call has to give up at a later step than
  // the first one did, with the same result.
  multiplexCall(rt.path(), regs, lookupBlock("N0CALL"), &area);
  EXPECT_EQ(regs.ax, 0x9901);
  EXPECT_EQ(area, std::string(kReplyAreaSize, ' '));
}

// For each case a working service is made unreachable by changing only its directory. The service
// keeps running throughout, so an unchanged AX comes from the client's refusal and not from a
// missing peer.
TEST(Multiplex, DirectoryThatIsNotPrivateMeansNotInstalled) {
  struct Case {
    const char* what;
    void (*spoil)(const std::string& dir);
  };
  const Case cases[] = {
      {"group may enter", [](const std::string& d) { ::chmod(d.c_str(), 0710); }},
      {"others may read", [](const std::string& d) { ::chmod(d.c_str(), 0704); }},
      {"a symbolic link to a private directory",
       [](const std::string& d) {
         // The renamed directory keeps its private mode and its live socket, and the old path
         // still leads there through the link. The link itself is thus the only thing left to
         // refuse.
         fs::rename(d, d + ".real");
         fs::create_directory_symlink(d + ".real", d);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempRuntimeDir rt;
    RunningService svc(rt.path(), 0x99);
    Registers regs;
    regs.ax = 0x9900;
    multiplexCall(rt.path(), regs, {}, nullptr);
    ASSERT_EQ(regs.ax, 0x9901);  // reachable before
    c.spoil(rt.dir());
    // The first answer left 0x9901 in AX; without this reset the expectation below could not tell
    // a refusal from an answer.
    regs.ax = 0x9900;
    multiplexCall(rt.path(), regs, {}, nullptr);
    EXPECT_EQ(regs.ax, 0x9900);
  }
}

TEST(Multiplex, DirectoryOfAnotherUserMeansNotInstalledAndIsRefusedByTheService) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a directory to another user";
  TempRuntimeDir rt;
  {
    RunningService svc(rt.path(), 0x99);
    // The owner changes after the service has started, so the client meets a live socket in a
    // directory that belongs to somebody else.
    ASSERT_EQ(::chown(rt.dir().c_str(), 65534, 65534), 0);
    Registers regs;
    regs.ax = 0x9900;
    multiplexCall(rt.path(), regs, {}, nullptr);
    EXPECT_EQ(regs.ax, 0x9900);
  }
  try {
    // A different identifier from the one used above, so the refusal can only concern the
    // directory and not a socket on the same path.
    MultiplexService again(rt.path(), 0x98, echoHandler);
    ADD_FAILURE() << "a service started in a directory of another user";
  } catch (const DosError& e) {
    EXPECT_EQ(e.number(), err::kPermissionDenied);
  }
}

TEST(Multiplex, PeerRunningAsAnotherUserMeansNotInstalled) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run a peer as another user";
  // The first pass is the control: the same fake peer, running as this user, must be believed.
  // That leaves the user as the only reason for the refusal in the second pass.
  for (bool otherUser : {false, true}) {
    SCOPED_TRACE(otherUser ? "peer as another user" : "peer as this user");
    TempRuntimeDir rt;
    ::mkdir(rt.dir().c_str(), 0700);
    const std::string path = multiplexSocketPath(rt.path(), 0x99);
    // The child writes a byte here after listen has succeeded, and the parent reads it before
    // calling, so the client cannot arrive too early and mistake an unready peer for a refused
    // one.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // Bound as root in the private directory, listening as another user:
      // the credentials a client sees are those of listen().
      int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
      sockaddr_un addr{};
      addr.sun_family = AF_UNIX;
      std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
      // The child leaves through _exit on every path, so it runs neither the test framework's exit
      // work nor the destructors copied from the parent, which would delete the shared temporary
      // directory.
      if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) ::_exit(1);
      if (otherUser && ::setresuid(65534, 65534, 65534) != 0) ::_exit(1);
      if (::listen(fd, 4) != 0) ::_exit(1);
      [[maybe_unused]] ssize_t w = ::write(ready[1], "r", 1);
      int c = ::accept(fd, nullptr, nullptr);
      char buf[12];
      std::size_t got = 0;
      // Twelve bytes are a whole request without a block: eight of registers and four of length.
      // Reading them all first means the child does not exit with unread bytes, which could reach
      // the client as a reset. A client that refuses and hangs up ends the loop early.
      while (c >= 0 && got < sizeof buf) {
        ssize_t n = ::recv(c, buf + got, sizeof buf - got, 0);
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
      }
      // AX 0x9901, low byte first: the correct answer to the check.
      const unsigned char answer[2] = {0x01, 0x99};
      [[maybe_unused]] ssize_t a = ::send(c, answer, 2, MSG_NOSIGNAL);
      ::_exit(0);
    }
    char r;
    ASSERT_EQ(::read(ready[0], &r, 1), 1);
    Registers regs;
    regs.ax = 0x9900;
    multiplexCall(rt.path(), regs, {}, nullptr, 30000);
    EXPECT_EQ(regs.ax, otherUser ? 0x9900 : 0x9901);
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    ::close(ready[0]);
    ::close(ready[1]);
  }
}

// A lookup's answer is AX followed by the reply area. Each fake stops somewhere before the end of
// it, and even a complete AX must not reach the caller's registers while the area is missing.
TEST(Multiplex, PeerThatAnswersLateOrHalfLeavesEverythingUnchanged) {
  struct Case {
    const char* what;
    std::string answer;  // what the fake sends before going quiet
  };
  const Case cases[] = {
      {"never answers", ""},
      {"half of AX", std::string("\x01", 1)},
      {"AX without the area", std::string("\x01\x99", 2)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempRuntimeDir rt;
    ::mkdir(rt.dir().c_str(), 0700);
    int lfd = rawListen(multiplexSocketPath(rt.path(), 0x99));
    ASSERT_GE(lfd, 0);
    std::thread fake([&] {
      int fd = ::accept(lfd, nullptr, nullptr);
      if (!c.answer.empty()) ::send(fd, c.answer.data(), c.answer.size(), MSG_NOSIGNAL);
      // Waits only for the client's hang-up. Asking for POLLIN as well would wake on the request's
      // own bytes, and the early close would test a broken connection instead of a silent one.
      pollfd p{fd, POLLRDHUP, 0};
      ::poll(&p, 1, 10000);  // quiet until the client gives up
      ::close(fd);
    });
    Registers regs;
    regs.ax = 0x9901;
    std::string area(kReplyAreaSize, ' ');
    multiplexCall(rt.path(), regs, lookupBlock("N0CALL"), &area, 300);
    // The thread uses lfd and c by reference, so it has to finish before the socket is closed and
    // the loop moves to the next case.
    fake.join();
    ::close(lfd);
    EXPECT_EQ(regs.ax, 0x9901);
    EXPECT_EQ(area, std::string(kReplyAreaSize, ' '));
  }
}

TEST(MultiplexService, MalformedRequestsAreClosedAndOthersStillServed) {
  TempRuntimeDir rt;
  RunningService svc(rt.path(), 0x99);
  const std::string path = multiplexSocketPath(rt.path(), 0x99);

  // Takes the eight register bytes of a real request and puts a length field of its own behind
  // them, low byte first, so that the announced length can disagree with what follows: 5000
  // (0x1388) becomes 88 13 00 00.
  auto header = [](std::uint32_t len) {
    Registers r;
    r.ax = 0x9901;
    return encodeMultiplexRequest(r, {}, {}).substr(0, 8) +
           std::string{static_cast<char>(len & 0xFF), static_cast<char>((len >> 8) & 0xFF),
                       static_cast<char>((len >> 16) & 0xFF), static_cast<char>(len >> 24)};
  };
  struct Case {
    const char* what;
    std::string bytes;  // sent, then the client stops writing
  };
  const Case cases[] = {
      {"too short for the header", std::string("\x00\x99\x00", 3)},
      {"block longer than any call", header(5000) + std::string(5000 + 600, 'x')},
      {"length field of 4 GiB", header(0xFFFFFFFFu) + std::string(100, 'x')},
      {"length field that promises more than comes", header(100) + std::string(40, 'x')},
      {"block without its reply area", header(10) + std::string(10, 'x')},
      {"garbage", std::string("\xff\xfe\xfd\xfc\xfb\xfa\xf9\xf8\xf7\xf6\xf5\xf4\xf3", 13)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int fd = rawConnect(path);
    ASSERT_GE(fd, 0);
    ::send(fd, c.bytes.data(), c.bytes.size(), MSG_NOSIGNAL);
    ::shutdown(fd, SHUT_WR);
    // The client has closed only its writing side, so it can still see what the service does. For
    // the short requests that half close makes the service's recv return 0, which ends them at
    // once rather than at the two-second deadline. A block refused for its length is dropped after
    // the header, with its remaining bytes unread.
    EXPECT_TRUE(closedWithoutAnswer(fd, 30000));
    ::close(fd);
    Registers regs;
    regs.ax = 0x9900;
    multiplexCall(rt.path(), regs, {}, nullptr);
    EXPECT_EQ(regs.ax, 0x9901);
  }

  // A handler that fails closes only that connection, and says so on
  // standard error; the service goes on.
  for (const auto& [function, says] :
       {std::pair<std::uint16_t, std::string>{0x99EE, "handler fault"},
        {0x99EF, "an exception that is no std::exception"}}) {
    SCOPED_TRACE(says);
    Registers bad;
    bad.ax = function;
    std::string area(kReplyAreaSize, ' ');
    ::testing::internal::CaptureStderr();
    // The loop reports the fault before it closes the connection, so the line is already written
    // when this call sees the hang-up.
    multiplexCall(rt.path(), bad, lookupBlock("X"), &area);
    Registers check;
    check.ax = 0x9900;
    multiplexCall(rt.path(), check, {}, nullptr);  // answered after the fault was logged
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(bad.ax, function);
    EXPECT_EQ(area, std::string(kReplyAreaSize, ' '));
    EXPECT_EQ(check.ax, 0x9901);
    // Compares the whole captured text, so a second line, or anything logged for the healthy
    // check, would fail too.
    EXPECT_EQ(err, "multiplex service 99h: answering a call failed: " + says +
                       "; its connection is closed\n");
  }
}

TEST(MultiplexService, SilentClientsAreClosedAtTheirDeadline) {
  TempRuntimeDir rt;
  // Only the time limit is shortened. The four connections below stay under the default of eight
  // per client, so none is closed to make room and the deadline is what ends them.
  RunningService svc(rt.path(), 0x99, echoHandler, {.requestTimeoutMs = 100});
  const std::string path = multiplexSocketPath(rt.path(), 0x99);
  std::vector<int> silent;
  for (int i = 0; i < 3; ++i) silent.push_back(rawConnect(path));
  // Four bytes of a twelve-byte header. The deadline is set once when the connection is admitted
  // and receiving does not extend it, so a trickle of bytes buys no time.
  int half = rawConnect(path);  // says a little, then nothing
  ::send(half, "\x00\x99\x00\x00", 4, MSG_NOSIGNAL);
  silent.push_back(half);
  for (int fd : silent) {
    EXPECT_TRUE(closedWithoutAnswer(fd, 30000));
    ::close(fd);
  }
  Registers regs;
  regs.ax = 0x9900;
  multiplexCall(rt.path(), regs, {}, nullptr);
  EXPECT_EQ(regs.ax, 0x9901);
}

// True while the service keeps the connection open: nothing to read, no
// hang-up, at this moment.
bool stillOpen(int fd) {
  pollfd p{fd, POLLIN, 0};
  return ::poll(&p, 1, 0) == 0;
}

// Idle connections must neither delay lookups nor be dropped beyond what the limits call for. The
// request time limit of 600000 ms is far longer than the test, so deadlines play no part and each
// closed connection was closed to make room.
TEST(MultiplexService, ThreeHundredIdleConnectionsDelayNoLookup) {
  constexpr int kIdle = 300;
  struct Case {
    const char* what;
    MultiplexService::Limits limits;
    int keptOpen;  // the newest idle connections the service still holds
  };
  const Case cases[] = {
      // All held at once in the poll loop: lookups are answered beside them.
      {"held beside the lookups", {.requestTimeoutMs = 600000, .maxConnections = 512, .maxPerClient = 512},
       kIdle},
      // One process past its share: its oldest silent ones make room, the
      // first lookup (from the same process) takes one more.
      {"one client past its share", {.requestTimeoutMs = 600000}, 7},
      // A table smaller than the crowd: the oldest silent ones make room.
      {"a full table", {.requestTimeoutMs = 600000, .maxConnections = 16, .maxPerClient = 512}, 15},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempRuntimeDir rt;
    // The service runs in the test's own process, and the idle connections and the lookups come
    // from that process too, so the per-client limit counts them all as one client.
    RunningService svc(rt.path(), 0x99, echoHandler, c.limits);
    const std::string path = multiplexSocketPath(rt.path(), 0x99);
    std::vector<int> idle;
    for (int i = 0; i < kIdle; ++i) {
      idle.push_back(rawConnect(path));
      ASSERT_GE(idle.back(), 0);
    }
    // Each lookup waits at most the client's own limit for its answer; the
    // answers are what counts.
    for (int n = 0; n < 20; ++n) {
      // Each lookup has its own name, so an answer mixed up with another lookup's would be
      // noticed.
      const std::string call = "K" + std::to_string(n) + "IDLE";
      std::string area(kReplyAreaSize, ' ');
      Registers regs;
      regs.ax = 0x9901;
      multiplexCall(rt.path(), regs, lookupBlock(call), &area);
      EXPECT_EQ(regs.ax, 0x1234) << call;
      EXPECT_EQ(area.substr(10 + 6, call.size()), call);
    }
    // With 7 kept, 300 - 7 = 293: connections 0 to 292 must be closed and 293 to 299 open. Eight
    // idle ones fill the default share and the first lookup displaces one. Later lookups find that
    // place free again, because the loop closes an answered connection before it accepts more.
    // With a table of 16 the same count leaves 15.
    const int closedFirst = kIdle - c.keptOpen;
    for (int i = 0; i < kIdle; ++i) {
      if (i < closedFirst)
        EXPECT_TRUE(closedWithoutAnswer(idle[i], 30000)) << "idle connection " << i;
      else
        EXPECT_TRUE(stillOpen(idle[i])) << "idle connection " << i;
      ::close(idle[i]);
    }
  }
}

TEST(MultiplexService, ServesSeveralClientsAtOnce) {
  TempRuntimeDir rt;
  RunningService svc(rt.path(), 0x42);
  std::vector<std::thread> clients;
  std::vector<int> good(8, 0);
  // Each thread has one call open at a time, so the process reaches at most eight connections, the
  // default share of one client, and no call should be displaced by another.
  for (int t = 0; t < 8; ++t) {
    // t is copied because the loop goes on changing it. Each thread writes only its own element of
    // good, and the counts are read after the joins, so no lock is needed.
    clients.emplace_back([&, t] {
      for (int i = 0; i < 50; ++i) {
        const std::string call = "K" + std::to_string(t) + "X" + std::to_string(i);
        std::string area(kReplyAreaSize, ' ');
        Registers regs;
        regs.ax = 0x4201;
        multiplexCall(rt.path(), regs, lookupBlock(call), &area);
        if (regs.ax == 0x1234 && area.substr(10 + 6, call.size()) == call) ++good[t];
      }
    });
  }
  for (auto& c : clients) c.join();
  for (int t = 0; t < 8; ++t) EXPECT_EQ(good[t], 50) << "client " << t;
}

TEST(MultiplexService, OneServicePerIdentifierAndStaleSocketsReplaced) {
  TempRuntimeDir rt;
  const std::string path = multiplexSocketPath(rt.path(), 0x99);
  {
    RunningService first(rt.path(), 0x99);
    try {
      // The second constructor probes the socket with a connect. The first service accepts it,
      // which proves the identifier is in use, and then sees the probe hang up as one more client
      // that said nothing.
      MultiplexService second(rt.path(), 0x99, echoHandler);
      ADD_FAILURE() << "a second service took a live identifier";
    } catch (const DosError& e) {
      EXPECT_EQ(e.number(), err::kFileAlreadyOpen);
      EXPECT_NE(std::string(e.what()).find("99h"), std::string::npos) << e.what();
    }
    Registers regs;  // the first one goes on serving, its socket intact
    regs.ax = 0x9900;
    multiplexCall(rt.path(), regs, {}, nullptr);
    EXPECT_EQ(regs.ax, 0x9901);
  }
  EXPECT_FALSE(fs::exists(path));

  // A socket file left by a service that died: nobody answers on it.
  int dead = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
  // bind creates the file and closing the descriptor does not remove it. A connect to it is then
  // refused, which is how the next service recognises a leftover; unless it removed the file, its
  // own bind would fail because the address is in use.
  ASSERT_EQ(::bind(dead, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ::close(dead);
  ASSERT_TRUE(fs::is_socket(path));
  RunningService replacing(rt.path(), 0x99);
  Registers regs;
  regs.ax = 0x9900;
  multiplexCall(rt.path(), regs, {}, nullptr);
  EXPECT_EQ(regs.ax, 0x9901);
}

TEST(MultiplexService, RefusesADirectoryOpenToOthersAndCreatesAPrivateOne) {
  TempRuntimeDir rt;
  {
    // No serving thread here: the stop byte waits in the pipe until serve() polls on this same
    // thread. Without it serve() would never return.
    MultiplexService svc(rt.path(), 0x99, echoHandler);
    EXPECT_EQ(fs::status(rt.dir()).permissions() & fs::perms::all, fs::perms::owner_all);
    svc.stop();
    svc.serve();  // a stop that came first ends serving at once
  }
  ::chmod(rt.dir().c_str(), 0755);
  try {
    MultiplexService svc(rt.path(), 0x99, echoHandler);
    ADD_FAILURE() << "a service started in a directory open to others";
  } catch (const DosError& e) {
    EXPECT_EQ(e.number(), err::kPermissionDenied);
    EXPECT_NE(std::string(e.what()).find("open to other users"), std::string::npos) << e.what();
  }
  // The refusal must not tighten the mode by itself: 0755 has to be exactly what is found
  // afterwards.
  EXPECT_EQ(fs::status(rt.dir()).permissions() & fs::perms::all,
            fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                fs::perms::others_read | fs::perms::others_exec);  // left as found
}

}  // namespace
}  // namespace wp
