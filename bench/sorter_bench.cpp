// sorter_bench [--dir DIR] [--rounds N] [--seed S]
//
// Times the sorter against a reference pipeline of standard tools on a
// generated full-size MASTER/LARGE set (260 files of about 32,000 bytes).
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
// Each round times both on fresh copies; the medians are compared. DIR (a
// fresh directory is made inside it) defaults to $TMPDIR or /tmp.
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

#include "bench/reference_dupe_filter.h"
#include "bench/wp_set_generator.h"
#include "common/parms.h"
#include "common/wp_file_set.h"
#include "platform/files.h"
#include "testing/scripted_platform.h"
#include "sorter/sorter.h"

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
  writeFile(at / "PARMS.ZQ", ";ZQWPAG_DIR=WP\\\r\n;WP_FILE_TYPE=L\r\n;WP_FILE_SIZE=32000\r\n");
  fs::copy(master, at / "WP", fs::copy_options::recursive);
  return at;
}

double runSorterOn(const fs::path& board) {
  wp::Files files(board.string());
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
bool compareIn(const std::string& base, int rounds, std::uint64_t seed) {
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

    std::vector<double> sorterTimes, pipelineTimes;
    for (int r = 0; r < rounds && same; ++r) {
      const fs::path a = makeBoard(root / ("sorter-" + std::to_string(r)), master);
      const fs::path b = makeBoard(root / ("pipeline-" + std::to_string(r)), master);
      // Alternate which goes first, so neither always meets a warm cache.
      double ts, tp;
      if (r % 2 == 0) {
        ts = runSorterOn(a);
        tp = runPipelineOn(b, names);
      } else {
        tp = runPipelineOn(b, names);
        ts = runSorterOn(a);
      }
      same = sameResults(a, b, names);
      std::printf("round %d: sorter %8.1f ms   pipeline %8.1f ms   ratio %5.1f   %s\n", r + 1, ts * 1000,
                  tp * 1000, tp / ts, same ? "(same files, same WPDUPE.DAT)" : "RESULTS DIFFER");
      sorterTimes.push_back(ts);
      pipelineTimes.push_back(tp);
      fs::remove_all(a);
      fs::remove_all(b);
    }
    if (same) {
      const double ratio = median(pipelineTimes) / median(sorterTimes);
      std::printf("median: sorter %.1f ms, pipeline %.1f ms: the sorter is %.1fx faster (target 5x: %s)\n",
                  median(sorterTimes) * 1000, median(pipelineTimes) * 1000, ratio,
                  ratio >= 5 ? "met" : "NOT met");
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
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string opt = argv[i];
    if (opt == "--dir") {
      bases.push_back(argv[i + 1]);
    } else if (opt == "--rounds") {
      rounds = std::max(1, std::atoi(argv[i + 1]));
    } else if (opt == "--seed") {
      seed = std::strtoull(argv[i + 1], nullptr, 10);
    } else {
      std::fprintf(stderr, "usage: %s [--dir DIR]... [--rounds N] [--seed S]\n", argv[0]);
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
  std::printf("sorter (runSorter, scripted platform) against LC_ALL=C sort | awk, per White Pages file\n");
  int result = 0;
  try {
    for (const std::string& base : bases)
      if (!compareIn(base, rounds, seed)) result = 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    result = 1;
  }
  return result;
}
