// callbook_bench [FILE]: the callbook service's start-up, memory and lookup
// speed on a national-size licence file, each against a reference measured
// in the same run.
//
//  - start-up: from starting callbookd to its first answer, against reading
//    the file once with `cat FILE > /dev/null` (both from the page cache:
//    the file is read once before either is timed; best of three each);
//  - resident memory of the loaded service (and its peak), against the
//    file's size;
//  - 10,000 lookups of known call signs over the socket: median and 99th
//    percentile.
//
// Without FILE, a file of 1,500,000 lines in the EN.dat layout is generated
// as callbook-bench-EN.dat in the current directory (kept for later runs).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bench/en_dat_generator.h"
#include "testing/child_process.h"
#include "platform/multiplex.h"
#include "testing/temp_dir.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::uint8_t kId = 0x7B;

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

bool installed(const std::string& xdg) {
  wp::Registers regs;
  regs.ax = kId << 8;
  wp::multiplexCall(xdg, regs, {}, nullptr, 2000);
  return regs.ax == (kId << 8 | 1);
}

// Call signs from the file itself: the fifth field of every 97th line.
std::vector<std::string> sampleCallsigns(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<std::string> calls;
  std::string line;
  for (std::size_t n = 0; std::getline(in, line); ++n) {
    if (n % 97 != 0) continue;
    std::size_t at = 0;
    for (int f = 1; f < 5 && at != std::string::npos; ++f) {
      at = line.find('|', at);
      if (at != std::string::npos) ++at;
    }
    if (at == std::string::npos) continue;
    const std::string call = line.substr(at, line.find('|', at) - at);
    if (!call.empty()) calls.push_back(call);
  }
  return calls;
}

double timeCat(const std::string& path) {
  const auto start = Clock::now();
  wp::ChildProcess cat("/bin/cat", {path});  // standard output: /dev/null
  cat.wait(600000);
  return seconds(Clock::now() - start);
}

}  // namespace

int main(int argc, char** argv) {
  std::string path = argc > 1 ? argv[1] : "callbook-bench-EN.dat";
  std::vector<std::string> calls;
  if (argc <= 1 && !std::filesystem::exists(path)) {
    std::fprintf(stderr, "generating %s (1,500,000 lines)...\n", path.c_str());
    calls = wp::writeEnDat(path, 1500000);
  } else {
    calls = sampleCallsigns(path);
  }
  if (calls.empty()) {
    std::fprintf(stderr, "callbook_bench: no call signs in %s\n", path.c_str());
    return 1;
  }
  const auto fileBytes = std::filesystem::file_size(path);

  timeCat(path);  // into the page cache
  double cat = 1e9;
  for (int i = 0; i < 3; ++i) cat = std::min(cat, timeCat(path));

  wp::TempDir runtime;
  const std::string xdg = runtime.path();
  double startup = 1e9;
  std::uint64_t rss = 0, peak = 0;
  std::vector<double> lookups;
  std::size_t found = 0;
  for (int run = 0; run < 3; ++run) {
    const auto start = Clock::now();
    wp::ChildProcess daemon(CALLBOOKD_PATH, {"--id", "0x7B", path}, {"XDG_RUNTIME_DIR=" + xdg},
                            runtime.file("callbookd.err"));
    while (!installed(xdg)) {
      if (!daemon.running()) {
        std::fprintf(stderr, "callbook_bench: callbookd ended: %s\n",
                     runtime.read("callbookd.err").c_str());
        return 1;
      }
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    startup = std::min(startup, seconds(Clock::now() - start));
    if (run < 2) {
      daemon.terminate();
      daemon.wait(10000);
      continue;
    }
    rss = daemon.residentBytes();
    peak = daemon.peakResidentBytes();

    std::mt19937 rng(12345);
    for (int i = 0; i < 10000; ++i) {
      const std::string& call = calls[rng() % calls.size()];
      std::string block("\x04\0\0\0\0?", 6);
      block += call;
      block.append(500, ' ');
      block += '\0';
      std::string area(wp::kReplyAreaSize, ' ');
      wp::Registers regs;
      regs.ax = kId << 8 | 1;
      const auto t0 = Clock::now();
      wp::multiplexCall(xdg, regs, block, &area);
      lookups.push_back(seconds(Clock::now() - t0) * 1000.0);
      found += area.find(call) != std::string::npos;
    }
    std::fprintf(stdout, "callbookd said: %s", runtime.read("callbookd.err").c_str());
    daemon.terminate();
    daemon.wait(10000);
  }
  std::sort(lookups.begin(), lookups.end());
  const double median = lookups[lookups.size() / 2];
  const double p99 = lookups[lookups.size() * 99 / 100];
  const double mb = 1024.0 * 1024.0;

  std::printf("callbook benchmark on %s: %.1f MB\n", path.c_str(), fileBytes / mb);
  std::printf("  cat FILE > /dev/null     %8.3f s   (best of 3)\n", cat);
  std::printf("  callbookd start-up       %8.3f s   (best of 3)  ratio %.2f  (target <= 3)\n",
              startup, startup / cat);
  std::printf("  resident memory          %8.1f MB  (peak %.1f MB)  ratio %.2f of the file  "
              "(peak %.2f; target <= 0.5)\n",
              rss / mb, peak / mb, rss / double(fileBytes), peak / double(fileBytes));
  std::printf("  10000 lookups            median %.3f ms, p99 %.3f ms  (target median <= 0.2 ms); "
              "%zu found\n",
              median, p99, found);
  return 0;
}
