// Listing benchmark: Varnel lists a full-size MASTER/LARGE White Pages set
// (260 files of about 32,000 bytes) in "<A>ll" mode on a real
// pseudo-terminal of 80x25, against `cat` of the same files to the same kind
// of pseudo-terminal in the same run. Prints two ratios:
//   - bytes written to the terminal per byte of listed text (the listed
//     text is what the listing shows: each record line with its group
//     character in front and its line end);
//   - the listing's time against cat's.
// Goal: at most 1.5 bytes per byte and at most twice cat's time.
//
// Usage: listing_bench [path/to/varnel]   (default: varnel beside this program)

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <algorithm>
#include <vector>

#include "bench_figures.h"
#include "testing/wp_set_generator.h"
#include "platform/terminal/screen_model.h"
#include "platform/terminal/terminal_renderer.h"
#include "testing/parms_zq.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

using bench::median;

constexpr std::size_t kFileTarget = 32000;

struct BoardSet {
  fs::path dir;
  std::vector<std::string> files;  // in visiting order
  std::uint64_t fileBytes = 0;
  std::uint64_t lines = 0;
};

// The set of a busy board: letters A..Z, groups 0..9, record lines of the
// editor's own layout until a file holds about 32,000 bytes, listed in
// visiting order.
BoardSet makeBoard() {
  BoardSet b;
  char tmpl[] = "/tmp/listing_bench.XXXXXX";
  if (!mkdtemp(tmpl)) {
    std::perror("mkdtemp");
    std::exit(1);
  }
  b.dir = tmpl;
  fs::create_directory(b.dir / "WP");
  std::ofstream(b.dir / "PARMS.ZQ") << wp::parmsZq({.wpDir = "WP/", .fileType = 'L', .hierAddr = ".#NOCAL.CA.USA.NA"});
  wp::WpSetOptions options;
  options.fileBytes = static_cast<int>(kFileTarget);
  const wp::WpSetStats stats = wp::generateLargeSet((b.dir / "WP").string(), options);
  b.lines = static_cast<std::uint64_t>(stats.lines);
  b.fileBytes = static_cast<std::uint64_t>(stats.bytes);
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    for (char group = '0'; group <= '9'; ++group) {
      b.files.push_back((b.dir / "WP" / (std::string(1, group) + letter + ".WP")).string());
    }
  }
  return b;
}

struct Pty {
  pid_t pid = -1;
  int fd = -1;
};

Pty spawn(const std::vector<std::string>& argv, const fs::path& cwd) {
  struct winsize ws {};
  ws.ws_row = 25;
  ws.ws_col = 80;
  Pty p;
  p.pid = forkpty(&p.fd, nullptr, nullptr, &ws);
  if (p.pid < 0) {
    std::perror("forkpty");
    std::exit(1);
  }
  if (p.pid == 0) {
    if (chdir(cwd.c_str()) != 0) _exit(126);
    setenv("TERM", "xterm-256color", 1);
    setenv("LC_ALL", "C.UTF-8", 1);
    unsetenv("SAMAPI");
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
  return p;
}

// Reads what is there within `timeoutMs`; false at the end of the output.
bool readSome(int fd, std::string& into, int timeoutMs) {
  struct pollfd pfd {fd, POLLIN, 0};
  int r = poll(&pfd, 1, timeoutMs);
  if (r <= 0) return true;
  char buf[65536];
  ssize_t n = read(fd, buf, sizeof buf);
  if (n <= 0) return false;  // EIO once the child has gone
  into.append(buf, static_cast<std::size_t>(n));
  return true;
}

// Reads until no output came for `quietMs`.
void drainUntilQuiet(int fd, std::string& into, int quietMs) {
  for (;;) {
    std::size_t before = into.size();
    if (!readSome(fd, into, quietMs)) return;
    if (into.size() == before) return;
  }
}

void sendKey(int fd, char k) {
  if (write(fd, &k, 1) != 1) std::perror("write");
}

int reap(pid_t pid) {
  int status = 0;
  waitpid(pid, &status, 0);
  return status;
}

struct Result {
  std::uint64_t bytes = 0;
  double seconds = 0;
};

Result runCat(const BoardSet& b) {
  std::vector<std::string> argv{"cat"};
  argv.insert(argv.end(), b.files.begin(), b.files.end());
  const auto t0 = Clock::now();
  Pty p = spawn(argv, b.dir);
  std::string out;
  out.reserve(b.fileBytes * 2);
  while (readSome(p.fd, out, 5000)) {
  }
  const auto t1 = Clock::now();
  close(p.fd);
  reap(p.pid);
  return {out.size(), std::chrono::duration<double>(t1 - t0).count()};
}

Result runVarnel(const BoardSet& b, const std::string& varnel) {
  Pty p = spawn({varnel}, b.dir);
  std::string out;
  drainUntilQuiet(p.fd, out, 500);  // the main menu
  sendKey(p.fd, 'L');
  drainUntilQuiet(p.fd, out, 500);  // the listing menu after 23 lines
  if (out.find("<M>ore") == std::string::npos) std::fprintf(stderr, "warning: listing menu not seen\n");

  out.clear();
  const auto t0 = Clock::now();
  sendKey(p.fd, 'A');
  auto t1 = t0;
  bool ended = false;
  while (!ended) {
    const std::size_t before = out.size();
    if (!readSome(p.fd, out, 10000) || out.size() == before) break;  // gone, or stuck for 10 s
    t1 = Clock::now();
    ended = out.find("Total", before >= 5 ? before - 5 : 0) != std::string::npos;
  }
  Result r{out.size(), std::chrono::duration<double>(t1 - t0).count()};
  if (!ended) std::fprintf(stderr, "warning: end of the listing not seen\n");

  sendKey(p.fd, 'x');  // back to the main menu
  drainUntilQuiet(p.fd, out, 500);
  sendKey(p.fd, 'Q');
  while (readSome(p.fd, out, 2000)) {
  }
  close(p.fd);
  int status = reap(p.pid);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) std::fprintf(stderr, "warning: varnel exit status %d\n", status);
  return r;
}

// The same listing drawn in-process with a frame after every line, as a
// terminal sees it when each line is presented on its own (the paged
// listing, or a machine slower than its terminal): what the renderer's
// scrolling costs per line when no frame is skipped.
std::uint64_t framePerLineBytes(const BoardSet& b) {
  wp::ScreenModel model;
  wp::TerminalRenderer renderer(true);
  std::uint64_t bytes = renderer.begin().size();
  model.setColours(14, 9);
  model.clear();
  bytes += renderer.render(model).size();
  for (const std::string& path : b.files) {
    const char group = fs::path(path).filename().string()[0];
    std::ifstream in(path, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      model.write(std::string_view(&group, 1));
      model.print(line);
      bytes += renderer.render(model).size();
    }
  }
  return bytes;
}

}  // namespace

int main(int argc, char** argv) {
  std::string varnel = argc > 1 ? argv[1] : (fs::canonical("/proc/self/exe").parent_path() / "varnel").string();
  if (!fs::exists(varnel)) {
    std::fprintf(stderr, "no varnel at %s\n", varnel.c_str());
    return 1;
  }
  signal(SIGPIPE, SIG_IGN);
  BoardSet b = makeBoard();
  const std::uint64_t listedText = b.fileBytes + b.lines;  // a group character before every line

  // Interleaved runs; the medians are compared.
  constexpr int kRuns = 5;
  std::vector<double> catTimes, listTimes, ratios;
  Result cat, list;
  for (int i = 0; i < kRuns; ++i) {
    cat = runCat(b);
    list = runVarnel(b, varnel);
    catTimes.push_back(cat.seconds);
    listTimes.push_back(list.seconds);
    ratios.push_back(list.seconds / cat.seconds);
  }
  const std::uint64_t perLine = framePerLineBytes(b);

  std::printf("set: %zu files, %llu record lines, %llu bytes; listed text %llu bytes\n", b.files.size(),
              static_cast<unsigned long long>(b.lines), static_cast<unsigned long long>(b.fileBytes),
              static_cast<unsigned long long>(listedText));
  std::printf("cat:     %10llu bytes to the terminal, median %.3f s of %d runs\n",
              static_cast<unsigned long long>(cat.bytes), median(catTimes), kRuns);
  std::printf("listing: %10llu bytes to the terminal, median %.3f s of %d runs\n",
              static_cast<unsigned long long>(list.bytes), median(listTimes), kRuns);
  std::printf("bytes per byte of listed text: %.3f (cat %.3f; goal <= 1.5)\n",
              static_cast<double>(list.bytes) / static_cast<double>(listedText),
              static_cast<double>(cat.bytes) / static_cast<double>(b.fileBytes));
  std::printf("  with a frame after every line (in-process renderer): %.3f\n",
              static_cast<double>(perLine) / static_cast<double>(listedText));
  std::printf("time against cat: %.2fx (median of the run-by-run ratios; goal <= 2x)\n", median(ratios));

  fs::remove_all(b.dir);
  return 0;
}
