// callbook_growth_bench [DIR] [SCALES] [RELOADS]: callbookd's memory and
// start-up as the licence data grows, and across reloads in a row, each
// against a reference measured in the same run.
//
// The data is the kind that costs callbookd the most memory per byte: an
// archive l_amat.zip whose licences are all active but one in fifty, each
// of its own call sign (testing/licence_data_generator.h, LicenceMix::
// mostlyActive), of 1,500,000 entity lines times each scale (1, 3 and 10
// unless SCALES, as "1,3", says otherwise). For each scale:
//  - `unzip -p l_amat.zip EN.dat HD.dat > /dev/null` (best of two, from the
//    page cache) and callbookd's start-up to its first answer, as a ratio;
//  - callbookd's peak resident memory (VmHWM) once loaded, after the first
//    reload and after RELOADS reloads in a row (20 unless given), each
//    against the size of EN.dat unpacked, and its resident memory at the end;
//  - lookups made all through the reloads: how many, median, 99th
//    percentile, the slowest and how many took over 2 ms, beside the same
//    of 50,000 lookups made before the reloads (what the machine's load
//    alone costs).
// The data of each scale is generated into DIR/xN/ (callbook-growth/ of the
// current directory without DIR) and kept there for later runs.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench_figures.h"
#include "testing/callbook_lookup.h"
#include "testing/child_process.h"
#include "testing/licence_data_generator.h"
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
constexpr std::uint8_t kId = 0x7C;
constexpr double kMiB = 1024.0 * 1024.0;

std::size_t overTwo(const std::vector<double>& ms) {
  return static_cast<std::size_t>(std::count_if(ms.begin(), ms.end(), [](double m) { return m > 2; }));
}

std::size_t count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// The archive of one scale, made once: DIR/l_amat.zip, the size of its
// EN.dat and a sample of its active call signs.
void prepare(const std::string& dir, std::size_t lines) {
  if (fs::exists(dir + "/l_amat.zip") && fs::exists(dir + "/sample.txt")) return;
  std::fprintf(stderr, "generating %s (%zu entity lines, then the archive)...\n", dir.c_str(), lines);
  fs::create_directories(dir + "/data/daily");
  const wp::GeneratedLicences g =
      wp::writeLicenceData(dir + "/data/EN.dat", dir + "/data/HD.dat", dir + "/data/daily/EN.dat",
                           dir + "/data/daily/HD.dat", lines, wp::LicenceMix::mostlyActive);
  wp::writeZipArchiveFromFiles(dir + "/l_amat.zip",
                               {{"EN.dat", dir + "/data/EN.dat"}, {"HD.dat", dir + "/data/HD.dat"}});
  writeList(dir + "/en-size.txt", {std::to_string(fs::file_size(dir + "/data/EN.dat"))});
  // The active call signs of the weekly file (those the daily one grants
  // come last).
  writeList(dir + "/sample.txt", std::vector<std::string>(g.active.begin(), g.active.end() - g.granted.size()));
  fs::remove_all(dir + "/data");
}

struct Figures {
  double enBytes = 0, unzip = 0, startup = 0;
  std::uint64_t peakStart = 0, peakFirstReload = 0, peakLast = 0, residentLast = 0;
  int reloads = 0;
  double reloadSeconds = 0;  // all of them
  std::vector<double> lookupMs, steadyMs;  // during the reloads; 50,000 before them
  std::size_t answered = 0;
};

bool installed(const std::string& xdg) {
  wp::Registers regs;
  regs.ax = kId << 8;
  wp::multiplexCall(xdg, regs, {}, nullptr, 2000);
  return regs.ax == (kId << 8 | 1);
}

// Lookups of the sample until the service has written `lines` log lines
// that say "reloaded" (or failed, which ends the benchmark).
bool lookUpUntil(wp::ChildProcess& daemon, const std::string& errFile, std::size_t reloaded,
                 const std::string& xdg, const std::vector<std::string>& sample, Figures& f) {
  static std::size_t next = 0;
  for (;;) {
    std::ifstream in(errFile);
    std::stringstream err;
    err << in.rdbuf();
    if (count(err.str(), "reload failed") > 0 || !daemon.running()) {
      std::fprintf(stderr, "callbook_growth_bench: %s\n", err.str().c_str());
      return false;
    }
    if (count(err.str(), "reloaded: ") >= reloaded) return true;
    for (int i = 0; i < 20; ++i) {
      const std::string& call = sample[next++ % sample.size()];
      const auto t0 = Clock::now();
      f.answered += wp::callbookNameOf(xdg, kId, call) != "<none>";
      f.lookupMs.push_back(seconds(Clock::now() - t0) * 1000.0);
    }
  }
}

bool measure(const std::string& dir, const std::string& callbookd, int reloads, Figures& f) {
  const std::string archive = fs::absolute(dir + "/l_amat.zip");
  const std::vector<std::string> sample = readList(dir + "/sample.txt");
  f.enBytes = std::stod(readList(dir + "/en-size.txt").at(0));
  timeUnzip(archive);  // into the page cache
  f.unzip = std::min(timeUnzip(archive), timeUnzip(archive));

  wp::TempDir runtime;
  const std::string xdg = runtime.path();
  runtime.mkdir("uls");
  fs::create_symlink(archive, runtime.file("uls/l_amat.zip"));
  const std::string errFile = runtime.file("callbookd.err");
  const auto start = Clock::now();
  wp::ChildProcess daemon(callbookd, {"--id", "0x7C", runtime.file("uls")}, {"XDG_RUNTIME_DIR=" + xdg}, errFile);
  while (!installed(xdg)) {
    if (!daemon.running()) {
      std::fprintf(stderr, "callbook_growth_bench: callbookd ended: %s\n", runtime.read("callbookd.err").c_str());
      return false;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  f.startup = seconds(Clock::now() - start);
  f.peakStart = daemon.peakResidentBytes();
  for (std::size_t i = 0; i < 50000; ++i) {
    const auto t0 = Clock::now();
    wp::callbookNameOf(xdg, kId, sample[i % sample.size()]);
    f.steadyMs.push_back(seconds(Clock::now() - t0) * 1000.0);
  }
  const auto reloadStart = Clock::now();
  for (int r = 1; r <= reloads; ++r) {
    daemon.hangUp();
    if (!lookUpUntil(daemon, errFile, static_cast<std::size_t>(r), xdg, sample, f)) return false;
    if (r == 1) f.peakFirstReload = daemon.peakResidentBytes();
  }
  f.reloads = reloads;
  f.reloadSeconds = seconds(Clock::now() - reloadStart);
  f.peakLast = daemon.peakResidentBytes();
  f.residentLast = daemon.residentBytes();
  daemon.terminate();
  daemon.wait(30000);
  return true;
}

std::vector<int> scalesOf(const std::string& text) {
  std::vector<int> out;
  std::stringstream in(text);
  for (std::string s; std::getline(in, s, ',');) out.push_back(std::atoi(s.c_str()));
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string dir = argc > 1 ? argv[1] : "callbook-growth";
  const std::vector<int> scales = scalesOf(argc > 2 ? argv[2] : "1,3,10");
  const int reloads = argc > 3 ? std::atoi(argv[3]) : 20;
  const char* other = std::getenv("CALLBOOKD");
  const std::string callbookd = other && *other ? other : CALLBOOKD_PATH;
  std::vector<std::pair<int, Figures>> rows;
  for (const int scale : scales) {
    const std::string scaleDir = dir + "/x" + std::to_string(scale);
    prepare(scaleDir, 1500000 * static_cast<std::size_t>(scale));
    Figures f;
    if (!measure(scaleDir, callbookd, reloads, f)) return 1;
    rows.emplace_back(scale, f);
    std::printf(
        "x%-2d EN.dat %7.1f MB  unzip -p %6.2f s  start-up %6.2f s (ratio %.2f)  peak at start %6.1f MB (%.3f of EN.dat)  "
        "after the first reload %6.1f MB (%.3f)  after %d reloads %6.1f MB (%.3f), resident then %6.1f MB  "
        "%d reloads in %.1f s; %zu lookups meanwhile, %zu answered: median %.3f ms, p99 %.3f ms, slowest %.3f ms, "
        "%zu over 2 ms (before the reloads, of 50000: p99 %.3f ms, slowest %.3f ms, %zu over 2 ms)\n",
        scale, f.enBytes / kMiB, f.unzip, f.startup, f.startup / f.unzip, f.peakStart / kMiB, f.peakStart / f.enBytes,
        f.peakFirstReload / kMiB, f.peakFirstReload / f.enBytes, f.reloads, f.peakLast / kMiB,
        f.peakLast / f.enBytes, f.residentLast / kMiB, f.reloads, f.reloadSeconds, f.lookupMs.size(), f.answered,
        percentile(f.lookupMs, 0.5), percentile(f.lookupMs, 0.99),
        f.lookupMs.empty() ? 0.0 : *std::max_element(f.lookupMs.begin(), f.lookupMs.end()),
        overTwo(f.lookupMs), percentile(f.steadyMs, 0.99),
        *std::max_element(f.steadyMs.begin(), f.steadyMs.end()), overTwo(f.steadyMs));
    std::fflush(stdout);
  }
  std::printf("growth (targets: peak <= 0.3 of EN.dat at start, <= 0.6 in a reload, no growth after the first reload)\n");
  for (const auto& [scale, f] : rows)
    std::printf("  x%-2d peak/EN.dat at start %.3f, first reload %.3f, after %d %.3f (growth after the first %+.1f MB); "
                "start-up/unzip %.2f\n",
                scale, f.peakStart / f.enBytes, f.peakFirstReload / f.enBytes, f.reloads, f.peakLast / f.enBytes,
                (static_cast<double>(f.peakLast) - static_cast<double>(f.peakFirstReload)) / kMiB, f.startup / f.unzip);
  return 0;
}
