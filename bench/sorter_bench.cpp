// sorter_bench [--dir DIR] [--rounds N] [--seed S] [--sorter-only]
//
// Times the sorter against two references measured in the same run on a
// generated full-size MASTER/LARGE set (260 files of about 32,000 bytes):
// a pipeline of standard tools, and reading every file of the set once
// through the file layer (the least any sort of the set must do). The
// sorter is timed with the board lock and without it (a setting only
// benchmarks and tests have), to show what the lock costs.
//
// The sorter runs as the program runs after its first screen: runSorter()
// on a scripted platform that answers "C", so everything but the terminal
// drawing is measured (PARMS.ZQ, the visit of every name, SORT.WP written
// and read back, WPDUPE.DAT, every White Pages file replaced atomically and
// flushed to disk). The reference does the same job file by file with
//   LC_ALL=C sort FILE | awk '<duplicate filter on the key up to "Q~">'
// writing the kept lines to a new file that is renamed over the old one and
// appending the duplicates to WPDUPE.DAT. Both start from identical copies;
// the benchmark fails when their White Pages files or WPDUPE.DAT differ.
//
// Each round times all of them on fresh copies; the medians are compared.
// DIR (a fresh directory is made inside it) defaults to $TMPDIR or /tmp;
// the figures that count are those on a disk, not on tmpfs, where a flush
// costs nothing. --sorter-only runs the sorter alone, for a profiler.
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "testing/reference_dupe_filter.h"
#include "testing/wp_set_generator.h"
#include "common/parms.h"
#include "common/wp_file_set.h"
#include "platform/files/files.h"
#include "testing/scripted_platform.h"
#include "sorter/sorter.h"
#include "testing/parms_zq.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

std::string readFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + p.string());
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void writeFile(const fs::path& p, const std::string& bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << bytes;
  if (!out) throw std::runtime_error("cannot write " + p.string());
}

// The names of the set in visiting order.
std::vector<std::string> setNames() {
  wp::ParmsConfig parms;
  parms.wpFileType = "L";
  std::vector<std::string> names;
  for (const auto& ref : wp::visitingOrder(parms)) names.push_back(ref.path);
  return names;
}

// A board: PARMS.ZQ and a copy of the set in WP/.
fs::path makeBoard(const fs::path& at, const fs::path& master) {
  fs::create_directories(at);
  writeFile(at / "PARMS.ZQ", wp::parmsZq({.fileType = 'L', .sign = "", .more = ";WP_FILE_SIZE=32000\r\n"}));
  fs::copy(master, at / "WP", fs::copy_options::recursive);
  return at;
}

// The benchmark's setting: the board lock off.
class WithoutLock : public wp::FileFaults {
 public:
  int beforeStep(std::string_view, std::string_view) override { return 0; }
  bool boardLocking() const override { return false; }
};

double runSorterOn(const fs::path& board, bool locking = true) {
  WithoutLock noLock;
  wp::Files files(board.string(), locking ? nullptr : &noLock);
  wp::ScriptedPlatform platform(files);
  platform.key('C');
  const auto t0 = Clock::now();
  const int status = wp::runSorter(platform);
  const auto t1 = Clock::now();
  if (status != 0 || fs::exists(board / "ERROR.LOG"))
    throw std::runtime_error("the sorter failed: " + platform.screen().rowTrimmed(12));
  return std::chrono::duration<double>(t1 - t0).count();
}

pid_t spawn(const std::vector<std::string>& args, int in, int out) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (in >= 0) posix_spawn_file_actions_adddup2(&actions, in, 0);
  if (out >= 0) posix_spawn_file_actions_adddup2(&actions, out, 1);
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::string lcAll = "LC_ALL=C";
  std::string path = "PATH=/usr/bin:/bin";
  char* envp[] = {lcAll.data(), path.data(), nullptr};
  pid_t pid = -1;
  const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) throw std::runtime_error("cannot start " + args[0] + ": " + std::strerror(rc));
  return pid;
}

void waitOk(pid_t pid, const char* what) {
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    throw std::runtime_error(std::string(what) + " failed");
}

double runPipelineOn(const fs::path& board, const std::vector<std::string>& names) {
  const std::string dupe = (board / "WPDUPE.DAT").string();
  const auto t0 = Clock::now();
  for (const std::string& name : names) {
    const fs::path file = board / "WP" / name;
    struct stat st{};
    if (::stat(file.c_str(), &st) != 0) continue;
    const std::string tmp = file.string() + ".new";
    int p[2];
    if (pipe2(p, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    const pid_t sortPid = spawn({"sort", file.string()}, -1, p[1]);
    const pid_t awkPid = spawn({"awk", "-v", "out=" + tmp, "-v", "dupe=" + dupe, wp::kReferenceDupeFilter}, p[0], -1);
    close(p[0]);
    close(p[1]);
    waitOk(sortPid, "sort");
    waitOk(awkPid, "awk");
    if (::rename(tmp.c_str(), file.c_str()) != 0) throw std::runtime_error("rename " + tmp);
  }
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

// Every file of the set read once, whole, through the file layer.
double readOnce(const fs::path& board, const std::vector<std::string>& names) {
  wp::Files files(board.string());
  std::size_t bytes = 0;
  const auto t0 = Clock::now();
  for (const std::string& name : names) bytes += files.readAll("WP\\" + name).size();
  const double t = std::chrono::duration<double>(Clock::now() - t0).count();
  if (bytes == 0) throw std::runtime_error("nothing read");
  return t;
}

// Every White Pages file and WPDUPE.DAT the same in both boards.
bool sameResults(const fs::path& a, const fs::path& b, const std::vector<std::string>& names) {
  bool same = true;
  for (const std::string& name : names) {
    if (readFile(a / "WP" / name) != readFile(b / "WP" / name)) {
      std::fprintf(stderr, "differs: %s\n", name.c_str());
      same = false;
    }
  }
  if (readFile(a / "WPDUPE.DAT") != readFile(b / "WPDUPE.DAT")) {
    std::fprintf(stderr, "differs: WPDUPE.DAT\n");
    same = false;
  }
  return same;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

std::string fsType(const fs::path& p) {
  struct statfs s{};
  if (statfs(p.c_str(), &s) != 0) return "?";
  switch (static_cast<unsigned long>(s.f_type)) {
    case 0x01021994: return "tmpfs";
    case 0xEF53: return "ext2/3/4";
    case 0x58465342: return "xfs";
    case 0x9123683E: return "btrfs";
    case 0x794C7630: return "overlayfs";
    default: {
      char buf[32];
      std::snprintf(buf, sizeof buf, "0x%lx", static_cast<unsigned long>(s.f_type));
      return buf;
    }
  }
}

// Generates the set under `base` and compares the two there; false when
// they disagree.
bool compareIn(const std::string& base, int rounds, std::uint64_t seed, bool sorterOnly) {
  std::string work = base + "/sorter-bench-XXXXXX";
  if (!mkdtemp(work.data())) throw std::runtime_error("cannot make a directory under " + base);
  bool same = true;
  try {
    const fs::path root = work;
    const fs::path master = root / "master";
    fs::create_directories(master);
    wp::WpSetOptions options;
    options.seed = seed;
    const wp::WpSetStats stats = wp::generateLargeSet(master.string(), options);
    const auto names = setNames();
    std::printf("\n%s (%s)\n", base.c_str(), fsType(root).c_str());
    std::printf("set: %lld files, %lld lines, %.1f KB each on average, %lld duplicates planted (%.1f%%)\n",
                stats.files, stats.lines,
                static_cast<double>(stats.bytes) / static_cast<double>(stats.files) / 1000, stats.plantedDupes,
                100.0 * static_cast<double>(stats.plantedDupes) / static_cast<double>(stats.lines));

    std::vector<double> sorterTimes, unlockedTimes, pipelineTimes, readTimes;
    for (int r = 0; r < rounds && same; ++r) {
      const fs::path a = makeBoard(root / ("sorter-" + std::to_string(r)), master);
      const fs::path u = makeBoard(root / ("unlocked-" + std::to_string(r)), master);
      const fs::path b = makeBoard(root / ("pipeline-" + std::to_string(r)), master);
      // The copies on disk first: each contender flushes its own writes,
      // not the benchmark's.
      ::sync();
      if (sorterOnly) {
        sorterTimes.push_back(runSorterOn(a));
        std::printf("round %d: sorter %8.1f ms\n", r + 1, sorterTimes.back() * 1000);
        fs::remove_all(a);
        fs::remove_all(u);
        fs::remove_all(b);
        continue;
      }
      // Alternate the order, so none always meets a warm cache.
      double ts, tu, tp, tr;
      if (r % 2 == 0) {
        tr = readOnce(a, names);
        ts = runSorterOn(a);
        tu = runSorterOn(u, false);
        tp = runPipelineOn(b, names);
      } else {
        tp = runPipelineOn(b, names);
        tu = runSorterOn(u, false);
        tr = readOnce(a, names);
        ts = runSorterOn(a);
      }
      same = sameResults(a, b, names) && sameResults(u, b, names);
      std::printf("round %d: read once %6.1f ms   sorter %7.1f ms   without lock %7.1f ms   pipeline %7.1f ms   %s\n",
                  r + 1, tr * 1000, ts * 1000, tu * 1000, tp * 1000,
                  same ? "(same files, same WPDUPE.DAT)" : "RESULTS DIFFER");
      sorterTimes.push_back(ts);
      unlockedTimes.push_back(tu);
      pipelineTimes.push_back(tp);
      readTimes.push_back(tr);
      fs::remove_all(a);
      fs::remove_all(u);
      fs::remove_all(b);
    }
    if (same && !sorterOnly) {
      const double s = median(sorterTimes), u = median(unlockedTimes), p = median(pipelineTimes),
                   rd = median(readTimes);
      std::printf("median: read once %.1f ms, sorter %.1f ms, without the lock %.1f ms, pipeline %.1f ms\n",
                  rd * 1000, s * 1000, u * 1000, p * 1000);
      std::printf("  sorter / pipeline   %5.2fx  (target at most 0.10x: %s)\n", s / p, s / p <= 0.10 ? "met" : "NOT met");
      std::printf("  sorter / read once  %5.2fx  (target at most 5x: %s)\n", s / rd, s / rd <= 5 ? "met" : "NOT met");
      std::printf("  lock on / lock off  %5.2fx  (target at most 1.05x: %s)\n", s / u, s / u <= 1.05 ? "met" : "NOT met");
    }
  } catch (...) {
    std::error_code ec;
    fs::remove_all(work, ec);
    throw;
  }
  std::error_code ec;
  fs::remove_all(work, ec);
  return same;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> bases;
  int rounds = 5;
  std::uint64_t seed = 1;
  bool sorterOnly = false;
  for (int i = 1; i < argc; i += 2) {
    const std::string opt = argv[i];
    if (opt == "--sorter-only") {
      sorterOnly = true;
      --i;
    } else if (i + 1 >= argc) {
      std::fprintf(stderr, "usage: %s [--dir DIR]... [--rounds N] [--seed S] [--sorter-only]\n", argv[0]);
      return 2;
    } else if (opt == "--dir") {
      bases.push_back(argv[i + 1]);
    } else if (opt == "--rounds") {
      rounds = std::max(1, std::atoi(argv[i + 1]));
    } else if (opt == "--seed") {
      seed = std::strtoull(argv[i + 1], nullptr, 10);
    } else {
      std::fprintf(stderr, "usage: %s [--dir DIR]... [--rounds N] [--seed S] [--sorter-only]\n", argv[0]);
      return 2;
    }
  }
  if (bases.empty()) {
    const char* tmp = std::getenv("TMPDIR");
    bases.push_back((tmp && *tmp) ? tmp : "/tmp");
    std::error_code ec;
    if (fs::is_directory("/dev/shm", ec) && fsType("/dev/shm") == "tmpfs" && fsType(bases[0]) != "tmpfs")
      bases.push_back("/dev/shm");
  }
  std::printf("sorter (runSorter, scripted platform) against LC_ALL=C sort | awk per White Pages file,\n"
              "and against reading every file of the set once\n");
  int result = 0;
  try {
    for (const std::string& base : bases)
      if (!compareIn(base, rounds, seed, sorterOnly)) result = 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    result = 1;
  }
  return result;
}
