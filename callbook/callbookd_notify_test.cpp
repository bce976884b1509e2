// callbookd started as systemd starts a Type=notify service: a datagram
// socket named by NOTIFY_SOCKET hears READY=1 once the table answers,
// RELOADING=1 and READY=1 around a reload, with the start-up line's figures
// in STATUS=, and STOPPING=1 when it ends. While it answers, the note
// beside its socket names it and its files (service_note.h), gone once it
// has stopped.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "platform/multiplex/multiplex.h"
#include "testing/callbook_lookup.h"
#include "testing/child_process.h"
#include "testing/licence_data_generator.h"
#include "testing/temp_dir.h"

namespace wp {
namespace {

const std::string kDaemon = CALLBOOKD_PATH;

// The manager's end of the notify protocol.
class NotifySocket {
 public:
  explicit NotifySocket(const std::string& path) : path_(path) {
    fd_ = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
      throw std::runtime_error("cannot bind " + path);
  }
  ~NotifySocket() { ::close(fd_); }
  // The next message, waiting at most `ms`; empty when none came.
  std::string next(int ms) {
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, ms) <= 0) return {};
    char buf[4096];
    const ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
    return n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : std::string();
  }

 private:
  std::string path_;
  int fd_ = -1;
};

bool has(const std::string& message, const std::string& line) {
  return ("\n" + message + "\n").find("\n" + line) != std::string::npos;
}

TEST(CallbookdNotify, ReadyWhenAnsweringReloadingAndReadyAroundAReload) {
  TempDir dir;
  dir.write("data/EN.dat", enDatLine({.callsign = "N0CALL", .first = "JOHN"}) + "\n");
  dir.mkdir("run");
  std::filesystem::permissions(dir.file("run"), std::filesystem::perms::owner_all);
  NotifySocket manager(dir.file("notify"));
  ChildProcess daemon(kDaemon, {"--id", "0x5A", dir.file("data")},
                      {"XDG_RUNTIME_DIR=" + dir.file("run"), "NOTIFY_SOCKET=" + dir.file("notify")},
                      dir.file("err"));

  const std::string ready = manager.next(30000);
  EXPECT_TRUE(has(ready, "READY=1")) << ready;
  EXPECT_TRUE(has(ready, "STATUS=1 call signs answered from " + dir.file("data/EN.dat") +
                             " (0 licences left out as not active) in "))
      << ready;
  EXPECT_NE(ready.find("; identifier 5Ah on " + multiplexSocketPath(dir.file("run"), 0x5A)), std::string::npos)
      << ready;
  // Ready means answering: the first lookup after it is answered.
  EXPECT_EQ(callbookNameOf(dir.file("run"), 0x5A, "N0CALL"), "JOHN");

  dir.write("data/EN.dat", enDatLine({.callsign = "N0CALL", .first = "JACK"}) + "\n");
  daemon.hangUp();
  const std::string reloading = manager.next(30000);
  EXPECT_TRUE(has(reloading, "RELOADING=1")) << reloading;
  EXPECT_TRUE(has(reloading, "MONOTONIC_USEC=")) << reloading;
  const std::string reloaded = manager.next(30000);
  EXPECT_TRUE(has(reloaded, "READY=1")) << reloaded;
  EXPECT_TRUE(has(reloaded, "STATUS=reloaded: 1 call signs answered from ")) << reloaded;
  EXPECT_EQ(callbookNameOf(dir.file("run"), 0x5A, "N0CALL"), "JACK");

  const std::string note = multiplexSocketDir(dir.file("run")) + "/5A.pid";
  const std::string canonicalData = std::filesystem::canonical(dir.file("data")).string();
  EXPECT_EQ(dir.read(note.substr(dir.path().size() + 1)),
            std::to_string(daemon.pid()) + "\n-\n" + canonicalData + "\n");

  daemon.terminate();
  EXPECT_EQ(daemon.wait(30000), 0);
  const std::string stopping = manager.next(30000);
  EXPECT_TRUE(has(stopping, "STOPPING=1")) << stopping;
  EXPECT_FALSE(std::filesystem::exists(note));
}

}  // namespace
}  // namespace wp
