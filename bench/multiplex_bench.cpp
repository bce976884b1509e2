// Lookups over the multiplex socket with 300 idle connections held against
// the service (by 50 other processes, 6 each: within each client's share, so
// the service holds all of them), against the same lookups with none, in
// one run. Prints the median and the 99th percentile of each and their
// ratios.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/multiplex/multiplex.h"
#include "platform/multiplex/multiplex_service.h"
#include "testing/temp_dir.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kProcesses = 50;
constexpr int kPerProcess = 6;
constexpr int kLookups = 3000;

void answer(wp::Registers& regs, std::string_view request, std::string& area) {
  regs.ax = 0x9901;
  if (!request.empty()) area.replace(0, 10, "N0CALL\0JOE", 10);
}

struct Figures {
  double median = 0, p99 = 0;  // microseconds
};

Figures lookups(const std::string& runtimeDir) {
  const std::string block = "\x04?N0CALL" + std::string(500, ' ');
  std::vector<double> us;
  us.reserve(kLookups);
  for (int i = 0; i < kLookups; ++i) {
    wp::Registers regs;
    regs.ax = 0x9901;
    std::string area(wp::kReplyAreaSize, ' ');
    const auto start = Clock::now();
    wp::multiplexCall(runtimeDir, regs, block, &area);
    us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    if (area.compare(0, 6, "N0CALL") != 0) {
      std::fprintf(stderr, "multiplex_bench: lookup %d not answered\n", i);
      std::exit(1);
    }
  }
  std::sort(us.begin(), us.end());
  return {us[us.size() / 2], us[us.size() * 99 / 100]};
}

// A process that holds `kPerProcess` connections and says nothing until
// the pipe it reads from is closed.
pid_t idleClient(const std::string& socketPath, int holdFd, int parentEnd) {
  const pid_t pid = ::fork();
  if (pid != 0) return pid;
  ::close(parentEnd);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", socketPath.c_str());
  for (int i = 0; i < kPerProcess; ++i) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) ::_exit(1);
  }
  char c;
  while (::read(holdFd, &c, 1) > 0) {
  }
  ::_exit(0);
}

}  // namespace

int main() {
  wp::TempDir dir;
  dir.mkdir("run");
  ::chmod(dir.file("run").c_str(), 0700);
  const std::string rt = dir.file("run");
  // Idle connections must not reach their deadline during the run.
  wp::MultiplexService service(rt, 0x99, answer, {.requestTimeoutMs = 600000});
  std::thread serving([&] { service.serve(); });

  lookups(rt);  // warm-up
  const Figures none = lookups(rt);

  int hold[2];
  if (::pipe(hold) != 0) return 1;
  std::vector<pid_t> clients;
  for (int p = 0; p < kProcesses; ++p) clients.push_back(idleClient(service.socketPath(), hold[0], hold[1]));
  ::close(hold[0]);
  // The connections are held once every client has made them: a lookup
  // made after that is answered after all of them were accepted.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const Figures idle = lookups(rt);

  ::close(hold[1]);
  for (pid_t pid : clients) ::waitpid(pid, nullptr, 0);
  service.stop();
  serving.join();

  std::printf("multiplex lookups (%d each), %d idle connections from %d processes against none:\n", kLookups,
              kProcesses * kPerProcess, kProcesses);
  std::printf("  no idle connections      median %8.1f us   p99 %8.1f us\n", none.median, none.p99);
  std::printf("  300 idle connections     median %8.1f us   p99 %8.1f us\n", idle.median, idle.p99);
  std::printf("  ratio                    median %8.2f      p99 %8.2f\n", idle.median / none.median,
              idle.p99 / none.p99);
  return 0;
}
