// callbook_bench [DIR]: the callbook service on national-size licence data
// as published (the weekly archive and a daily one), each figure against a
// reference measured in the same run.
//
//  - start-up: from starting callbookd on a directory holding l_amat.zip to
//    its first answer, against `unzip -p l_amat.zip EN.dat HD.dat >
//    /dev/null` (both from the page cache: the archive is read once before
//    either is timed; best of three each);
//  - peak resident memory (VmHWM) of the service once loaded, against the
//    size of EN.dat unpacked;
//  - 10,000 lookups of call signs in force over the socket: median and 99th
//    percentile;
//  - the daily l_am_mon.zip put into the directory and the service reloaded
//    (SIGHUP, as `systemctl --user reload` does), with the same lookups
//    going on during the reload: every answer, and the slowest;
//  - that it answers the licences in force only: a sample of active call
//    signs is answered, a sample of call signs without a licence in force is
//    not; the daily archive's new call signs are answered after the reload
//    and not before, those it cancels before and not after.
//
// Without DIR the data (1,500,000 entity lines with their header lines) is
// generated into callbook-bench/ of the current directory and kept there for
// later runs; DIR must hold l_amat.zip and l_am_mon.zip made so. The
// service measured is the one built beside the benchmark, or the program
// that CALLBOOKD names (an older build, for figures before and after).
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bench_figures.h"
#include "testing/licence_data_generator.h"
#include "platform/multiplex/multiplex.h"
#include "testing/child_process.h"
#include "testing/temp_dir.h"
#include "testing/zip_archive.h"

namespace {

using bench::seconds;
using bench::timeUnzip;
using bench::readList;
using bench::writeList;
using bench::percentile;

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
constexpr std::uint8_t kId = 0x7B;

bool installed(const std::string& xdg) {
  wp::Registers regs;
  regs.ax = kId << 8;
  wp::multiplexCall(xdg, regs, {}, nullptr, 2000);
  return regs.ax == (kId << 8 | 1);
}

// One lookup; true when the call sign is answered.
bool lookup(const std::string& xdg, const std::string& call) {
  std::string block("\x04\0\0\0\0?", 6);
  block += call;
  block.append(500, ' ');
  block += '\0';
  std::string area(wp::kReplyAreaSize, ' ');
  wp::Registers regs;
  regs.ax = kId << 8 | 1;
  wp::multiplexCall(xdg, regs, block, &area);
  return area.compare(1, call.size(), call) == 0 && area[1 + call.size()] == '\0';
}

}  // namespace

int main(int argc, char** argv) {
  const std::string dir = argc > 1 ? argv[1] : "callbook-bench";
  const std::string weekly = fs::absolute(dir + "/l_amat.zip"), daily = fs::absolute(dir + "/l_am_mon.zip");
  if (!fs::exists(weekly) || !fs::exists(daily) || !fs::exists(dir + "/active.txt")) {
    if (argc > 1) {
      std::fprintf(stderr, "callbook_bench: %s lacks l_amat.zip, l_am_mon.zip or active.txt\n",
                   dir.c_str());
      return 1;
    }
    std::fprintf(stderr, "generating %s (1,500,000 entity lines, then the archives)...\n",
                 dir.c_str());
    fs::create_directories(dir + "/data/daily");
    const wp::GeneratedLicences g = wp::writeLicenceData(
        dir + "/data/EN.dat", dir + "/data/HD.dat", dir + "/data/daily/EN.dat",
        dir + "/data/daily/HD.dat", 1500000);
    wp::writeZipArchiveFromFiles(weekly, {{"EN.dat", dir + "/data/EN.dat"}, {"HD.dat", dir + "/data/HD.dat"}});
    wp::writeZipArchiveFromFiles(daily, {{"EN.dat", dir + "/data/daily/EN.dat"},
                                         {"HD.dat", dir + "/data/daily/HD.dat"}});
    writeList(dir + "/active.txt", g.active);
    writeList(dir + "/not-active.txt", g.notActive);
    writeList(dir + "/cancelled.txt", g.cancelled);
    writeList(dir + "/granted.txt", g.granted);
    writeList(dir + "/en-size.txt", {std::to_string(fs::file_size(dir + "/data/EN.dat"))});
    fs::remove_all(dir + "/data");
  }
  const std::vector<std::string> active = readList(dir + "/active.txt");
  const std::vector<std::string> notActive = readList(dir + "/not-active.txt");
  const std::vector<std::string> cancelled = readList(dir + "/cancelled.txt");
  const std::vector<std::string> granted = readList(dir + "/granted.txt");
  const double enBytes = std::stod(readList(dir + "/en-size.txt").at(0));
  if (active.empty()) {
    std::fprintf(stderr, "callbook_bench: no call signs to look up in %s\n", dir.c_str());
    return 1;
  }

  timeUnzip(weekly);  // into the page cache
  double unzip = 1e9;
  for (int i = 0; i < 3; ++i) unzip = std::min(unzip, timeUnzip(weekly));

  const char* other = std::getenv("CALLBOOKD");
  const std::string callbookd = other && *other ? other : CALLBOOKD_PATH;
  wp::TempDir runtime;
  const std::string xdg = runtime.path();
  // The service's directory of downloads: the weekly archive, later the daily.
  runtime.mkdir("uls");
  fs::create_symlink(weekly, runtime.file("uls/l_amat.zip"));
  double startup = 1e9;
  for (int run = 0; run < 3; ++run) {
    const auto start = Clock::now();
    wp::ChildProcess daemon(callbookd, {"--id", "0x7B", runtime.file("uls")},
                            {"XDG_RUNTIME_DIR=" + xdg}, runtime.file("callbookd.err"));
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
    const std::uint64_t rss = daemon.residentBytes(), peak = daemon.peakResidentBytes();

    // Licences in force only; before the daily file, its cancelled ones are
    // still in force and its new ones unknown. Looked up: the active call
    // signs that stay active.
    const std::vector<std::string> staying(active.begin(), active.end() - granted.size());
    std::size_t cancelledBefore = 0, grantedBefore = 0;
    for (const std::string& c : cancelled) cancelledBefore += lookup(xdg, c);
    for (const std::string& c : granted) grantedBefore += lookup(xdg, c);

    std::mt19937 rng(12345);
    std::vector<double> lookups;
    std::size_t found = 0;
    for (int i = 0; i < 10000; ++i) {
      const std::string& call = staying[rng() % staying.size()];
      const auto t0 = Clock::now();
      found += lookup(xdg, call);
      lookups.push_back(seconds(Clock::now() - t0) * 1000.0);
    }

    // The daily archive arrives; the same lookups during the reload, until
    // its line is written.
    const std::string startLine = runtime.read("callbookd.err");
    fs::create_symlink(daily, runtime.file("uls/l_am_mon.zip"));
    const auto reloadStart = Clock::now();
    daemon.hangUp();
    std::vector<double> during;
    std::size_t duringFound = 0;
    while (runtime.read("callbookd.err").size() == startLine.size() && daemon.running() &&
           seconds(Clock::now() - reloadStart) < 120) {
      for (int i = 0; i < 20; ++i) {
        const std::string& call = staying[rng() % staying.size()];
        const auto t0 = Clock::now();
        duringFound += lookup(xdg, call);
        during.push_back(seconds(Clock::now() - t0) * 1000.0);
      }
    }
    const double reloadTime = seconds(Clock::now() - reloadStart);
    const std::string reloadLine = runtime.read("callbookd.err").substr(startLine.size());
    const std::uint64_t peakAfterReload = daemon.peakResidentBytes();
    std::size_t activeFound = 0, notActiveFound = 0, cancelledFound = 0, grantedFound = 0;
    for (const std::string& c : active) activeFound += lookup(xdg, c);
    for (const std::string& c : notActive) notActiveFound += lookup(xdg, c);
    for (const std::string& c : cancelled) cancelledFound += lookup(xdg, c);
    for (const std::string& c : granted) grantedFound += lookup(xdg, c);
    daemon.terminate();
    daemon.wait(10000);

    const double mb = 1024.0 * 1024.0;
    std::printf("callbookd said: %s%s", startLine.c_str(), reloadLine.c_str());
    std::printf("callbook benchmark on %s (EN.dat %.1f MB unpacked; l_amat.zip %.1f MB)\n", dir.c_str(),
                enBytes / mb, fs::file_size(weekly) / mb);
    std::printf("  unzip -p l_amat.zip EN.dat HD.dat   %7.3f s  (best of 3)\n", unzip);
    std::printf("  callbookd start-up on l_amat.zip    %7.3f s  (best of 3)  ratio %.2f  (target <= 1.5)\n",
                startup, startup / unzip);
    std::printf("  peak resident memory (VmHWM)        %7.1f MB  ratio %.3f of EN.dat  (target <= 0.3); "
                "resident %.1f MB\n",
                peak / mb, peak / enBytes, rss / mb);
    std::printf("  10000 lookups                       median %.3f ms, p99 %.3f ms  (target median <= 0.1 ms); "
                "%zu answered\n",
                percentile(lookups, 0.5), percentile(lookups, 0.99), found);
    std::printf("  %zu lookups during a %.2f s reload (l_am_mon.zip added)   median %.3f ms, p99 %.3f ms, slowest %.3f ms  "
                "(target slowest <= 10 ms); %zu answered; peak memory then %.1f MB\n",
                during.size(), reloadTime, percentile(during, 0.5), percentile(during, 0.99),
                during.empty() ? 0.0 : *std::max_element(during.begin(), during.end()), duringFound,
                peakAfterReload / mb);
    std::printf("  before the reload answered: %zu of %zu the daily file cancels, %zu of %zu it grants\n",
                cancelledBefore, cancelled.size(), grantedBefore, granted.size());
    std::printf("  after it answered: %zu of %zu active (%zu granted by the daily file among them), "
                "%zu of %zu granted, %zu of %zu not in force, %zu of %zu cancelled\n",
                activeFound, active.size(), granted.size(), grantedFound, granted.size(),
                notActiveFound, notActive.size(), cancelledFound, cancelled.size());
    const bool right = cancelledBefore == cancelled.size() && grantedBefore == 0 &&
                       activeFound == active.size() && grantedFound == granted.size() &&
                       notActiveFound == 0 && cancelledFound == 0 && found == 10000 &&
                       duringFound == during.size() && reloadLine.find("reloaded") != std::string::npos;
    std::printf("  %s\n", right ? "every answer as expected" : "SOME ANSWERS WRONG");
    return right ? 0 : 1;
  }
  return 0;
}
