// sorter_bench [--dir DIR]... [--rounds N] [--seed S] [--scales 1,3,10] [--sorter-only]
//
// How the sorter grows with the board: on generated MASTER/LARGE sets (260
// files) of 1x, 3x and 10x the design size (files of about 32,000, 96,000
// and 320,000 bytes), the sorter against the durable rewrite of the same
// bytes, measured in the same run on fresh copies of the same set.
//
// The durable rewrite is the least any sorter of this design must do: every
// file of the set read once through the file layer, and its new content
// (and the lines taken out of it, appended to WPDUPE.DAT) written back
// crash-safe through Files::Batch in the same runs of files, under the same
// board lock and flush barriers as the sorter's, with nothing sorted,
// split, drawn or copied to SORT.WP. The new contents are computed before
// the clock starts. Its growth is the limit's; the sorter's ratio against
// it is what sorting, splitting and SORT.WP cost beyond the writing.
//
// The sorter runs as `morvalin --batch` runs it (runSorter, unattended:
// nothing drawn), and also as the screens run it (runSorter after "C" on a
// scripted platform, everything drawn into the screen model but not onto a
// terminal) and with the board lock off (a setting only benchmarks and
// tests have). At 1x a pipeline of standard tools is timed too,
//   LC_ALL=C sort FILE | awk '<the reference filter>'
// writing the kept lines to a new file renamed over the old one and
// appending the lines taken out to WPDUPE.DAT; at every scale it is the
// reference the results are checked against: the benchmark fails when a
// White Pages file or WPDUPE.DAT differs from it.
//
// Each round times every contender on fresh copies flushed to disk first,
// in alternating order; the medians are compared. DIR (a fresh directory is
// made inside it) defaults to $TMPDIR or /tmp, and /dev/shm is added when
// it is a tmpfs and DIR is not; the figures that count are those on a disk,
// where a flush costs what it costs. --sorter-only runs the sorter alone,
// for a profiler.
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
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench_figures.h"
#include "testing/reference_dupe_filter.h"
#include "testing/wp_set_generator.h"
#include "common/parms.h"
#include "common/wp_file_set.h"
#include "platform/files/files.h"
#include "testing/scripted_platform.h"
#include "sorter/duplicate_split.h"
#include "sorter/sorter.h"
#include "testing/parms_zq.h"

extern char** environ;

namespace {

using bench::median;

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

double secondsSince(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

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

enum class Run { Batch, Screens, NoLock };

double runSorterOn(const fs::path& board, Run how) {
  WithoutLock noLock;
  wp::Files files(board.string(), how == Run::NoLock ? &noLock : nullptr);
  wp::ScriptedPlatform platform(files);
  if (how == Run::Screens) platform.key('C');  // unattended, a key waiting would ask to abort
  const auto t0 = Clock::now();
  const int status = how == Run::Screens ? wp::runSorter(platform)
                                         : wp::runSorter(platform, wp::SorterStart::Unattended);
  const double t = secondsSince(t0);
  if (status != 0 || fs::exists(board / "ERROR.LOG"))
    throw std::runtime_error("the sorter failed: " + platform.screen().rowTrimmed(12));
  return t;
}

// What the sorter writes for each file of the set: its new content and the
// lines taken out of it.
struct NewContent {
  std::string path;  // as the board names it
  std::string kept;
  std::string takenOut;
};

std::vector<NewContent> newContents(const fs::path& master, const std::vector<std::string>& names) {
  std::vector<NewContent> out;
  for (const std::string& name : names) {
    if (!fs::exists(master / name)) continue;
    wp::SortedFile sorted = wp::sortAndSplit(readFile(master / name));
    out.push_back({"WP\\" + name, std::move(sorted.split.kept), std::move(sorted.split.takenOut)});
  }
  return out;
}

// The durable rewrite of the same bytes, in the sorter's runs of files.
double durableRewrite(const fs::path& board, const std::vector<NewContent>& contents) {
  wp::Files files(board.string());
  const auto t0 = Clock::now();
  std::optional<wp::Files::Lock> lock;
  wp::Files::Batch batch(files);
  for (const NewContent& c : contents) {
    if (!lock) lock.emplace(wp::lockBoardOf(files, c.path));
    wp::FileStamp asRead;
    if (files.readAll(c.path, &asRead).empty()) throw std::runtime_error("nothing read");
    batch.add(c.path, c.kept, asRead, c.takenOut);
    if (batch.count() >= wp::kSorterRunFiles || batch.bytes() >= wp::kSorterRunBytes) {
      if (!batch.commit(wp::kDupeFileName).empty()) throw std::runtime_error("a file changed");
      lock.reset();
    }
  }
  if (!batch.commit(wp::kDupeFileName).empty()) throw std::runtime_error("a file changed");
  return secondsSince(t0);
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
  return secondsSince(t0);
}

// Every file of the set read once, whole, through the file layer.
double readOnce(const fs::path& board, const std::vector<std::string>& names) {
  wp::Files files(board.string());
  std::size_t bytes = 0;
  const auto t0 = Clock::now();
  for (const std::string& name : names) bytes += files.readAll("WP\\" + name).size();
  const double t = secondsSince(t0);
  if (bytes == 0) throw std::runtime_error("nothing read");
  return t;
}

// Every White Pages file and WPDUPE.DAT the same in both boards.
bool sameResults(const fs::path& a, const fs::path& b, const std::vector<std::string>& names, const char* what) {
  bool same = true;
  for (const std::string& name : names) {
    if (readFile(a / "WP" / name) != readFile(b / "WP" / name)) {
      std::fprintf(stderr, "%s: differs: %s\n", what, name.c_str());
      same = false;
    }
  }
  if (readFile(a / "WPDUPE.DAT") != readFile(b / "WPDUPE.DAT")) {
    std::fprintf(stderr, "%s: differs: WPDUPE.DAT\n", what);
    same = false;
  }
  return same;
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

// The medians of one scale, in seconds.
struct Figures {
  int scale = 1;
  long long lines = 0;
  double megabytes = 0;
  double readOnce = 0, rewrite = 0, batch = 0, screens = 0, noLock = 0, pipeline = 0;
};

struct Options {
  int rounds = 5;
  std::uint64_t seed = 1;
  bool sorterOnly = false;
  std::vector<int> scales{1, 3, 10};
};

// The contenders of one round, each on a fresh copy of the set.
struct Round {
  double readOnce = 0, rewrite = 0, batch = 0, screens = 0, noLock = 0, pipeline = 0;
};

Round timeRound(const fs::path& root, const fs::path& master, const std::vector<std::string>& names,
                const std::vector<NewContent>& contents, const fs::path& reference, int r, bool timePipeline) {
  const fs::path a = makeBoard(root / "batch", master), s = makeBoard(root / "screens", master),
                 u = makeBoard(root / "unlocked", master), w = makeBoard(root / "rewrite", master);
  std::optional<fs::path> p;
  if (timePipeline) p = makeBoard(root / "pipeline", master);
  // The copies on disk first: each contender flushes its own writes, not
  // the benchmark's.
  ::sync();
  Round t;
  // Alternate the order, so none always meets a warm cache.
  if (r % 2 == 0) {
    t.readOnce = readOnce(a, names);
    t.rewrite = durableRewrite(w, contents);
    t.batch = runSorterOn(a, Run::Batch);
    t.screens = runSorterOn(s, Run::Screens);
    t.noLock = runSorterOn(u, Run::NoLock);
    if (p) t.pipeline = runPipelineOn(*p, names);
  } else {
    if (p) t.pipeline = runPipelineOn(*p, names);
    t.noLock = runSorterOn(u, Run::NoLock);
    t.screens = runSorterOn(s, Run::Screens);
    t.batch = runSorterOn(a, Run::Batch);
    t.rewrite = durableRewrite(w, contents);
    t.readOnce = readOnce(a, names);
  }
  bool same = sameResults(a, reference, names, "sorter") && sameResults(s, reference, names, "screens") &&
              sameResults(u, reference, names, "without lock") && sameResults(w, reference, names, "rewrite");
  if (p) same = same && sameResults(*p, reference, names, "pipeline");
  for (const fs::path& b : {a, s, u, w}) fs::remove_all(b);
  if (p) fs::remove_all(*p);
  if (!same) throw std::runtime_error("RESULTS DIFFER");
  return t;
}

Figures measureScale(const fs::path& root, int scale, const Options& options) {
  const fs::path master = root / "master";
  fs::create_directories(master);
  wp::WpSetOptions setOptions;
  setOptions.seed = options.seed;
  setOptions.fileBytes = 32000 * scale;
  const wp::WpSetStats stats = wp::generateLargeSet(master.string(), setOptions);
  const auto names = setNames();
  Figures f;
  f.scale = scale;
  f.lines = stats.lines;
  f.megabytes = static_cast<double>(stats.bytes) / 1e6;
  std::printf("%dx: %lld files, %lld lines, %.1f KB each on average, %lld duplicates, %lld without a home BBS\n",
              scale, stats.files, stats.lines, static_cast<double>(stats.bytes) / static_cast<double>(stats.files) / 1000,
              stats.plantedDupes, stats.noHomeLines);
  std::fflush(stdout);
  if (options.sorterOnly) {
    for (int r = 0; r < options.rounds; ++r) {
      const fs::path a = makeBoard(root / "batch", master);
      ::sync();
      std::printf("  round %d: sorter %8.1f ms\n", r + 1, runSorterOn(a, Run::Batch) * 1000);
      fs::remove_all(a);
    }
    fs::remove_all(master);
    return f;
  }
  // The reference result: the pipeline, once.
  const fs::path reference = makeBoard(root / "reference", master);
  runPipelineOn(reference, names);
  const std::vector<NewContent> contents = newContents(master, names);
  std::vector<double> rd, rw, b, sc, nl, pl;
  for (int r = 0; r < options.rounds; ++r) {
    const Round t = timeRound(root, master, names, contents, reference, r, scale == 1);
    std::printf("  round %d: read once %7.1f  rewrite %7.1f  sorter %7.1f  screens %7.1f  no lock %7.1f", r + 1,
                t.readOnce * 1000, t.rewrite * 1000, t.batch * 1000, t.screens * 1000, t.noLock * 1000);
    if (scale == 1) std::printf("  pipeline %7.1f", t.pipeline * 1000);
    std::printf(" ms\n");
    std::fflush(stdout);
    rd.push_back(t.readOnce), rw.push_back(t.rewrite), b.push_back(t.batch), sc.push_back(t.screens),
        nl.push_back(t.noLock), pl.push_back(t.pipeline);
  }
  fs::remove_all(reference);
  fs::remove_all(master);
  f.readOnce = median(rd), f.rewrite = median(rw), f.batch = median(b), f.screens = median(sc);
  f.noLock = median(nl), f.pipeline = median(pl);
  return f;
}

void printGrowth(const std::vector<Figures>& all) {
  std::printf("\nmedians (ms) and ratios against the durable rewrite of the same bytes, same run:\n");
  std::printf("  scale      lines     MB   rewrite   sorter  ratio   screens  ratio   target\n");
  for (const Figures& f : all) {
    const double ratio = f.batch / f.rewrite;
    const char* target = f.scale == 1 ? "<= 1.10x" : f.scale >= 10 ? "<= 1.30x" : "";
    const bool met = f.scale == 1 ? ratio <= 1.10 : f.scale >= 10 ? ratio <= 1.30 : true;
    std::printf("  %4dx %10lld %6.1f %9.1f %8.1f %5.2fx %9.1f %5.2fx   %s%s\n", f.scale, f.lines, f.megabytes,
                f.rewrite * 1000, f.batch * 1000, ratio, f.screens * 1000, f.screens / f.rewrite, target,
                *target ? (met ? " met" : " NOT met") : "");
  }
  for (const Figures& f : all) {
    if (f.scale != 1) continue;
    std::printf("  at 1x: sorter / pipeline %5.2fx (target at most 0.10x: %s)\n", f.batch / f.pipeline,
                f.batch / f.pipeline <= 0.10 ? "met" : "NOT met");
    std::printf("  at 1x: sorter / read once %5.2fx (target at most 5x: %s)\n", f.batch / f.readOnce,
                f.batch / f.readOnce <= 5 ? "met" : "NOT met");
  }
  for (const Figures& f : all)
    std::printf("  at %dx: lock on / lock off %5.2fx (target at most 1.05x: %s)\n", f.scale, f.batch / f.noLock,
                f.batch / f.noLock <= 1.05 ? "met" : "NOT met");
}

// Generates the sets under `base` and measures there.
void measureIn(const std::string& base, const Options& options) {
  std::string work = base + "/sorter-bench-XXXXXX";
  if (!mkdtemp(work.data())) throw std::runtime_error("cannot make a directory under " + base);
  try {
    std::printf("\n%s (%s), %d rounds\n", base.c_str(), fsType(work).c_str(), options.rounds);
    std::vector<Figures> all;
    for (int scale : options.scales) all.push_back(measureScale(work, scale, options));
    if (!options.sorterOnly) printGrowth(all);
  } catch (...) {
    std::error_code ec;
    fs::remove_all(work, ec);
    throw;
  }
  std::error_code ec;
  fs::remove_all(work, ec);
}

std::vector<int> scalesOf(const std::string& list) {
  std::vector<int> scales;
  std::stringstream in(list);
  for (std::string item; std::getline(in, item, ',');)
    if (const int n = std::atoi(item.c_str()); n > 0) scales.push_back(n);
  return scales;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> bases;
  Options options;
  const char* usage = "usage: %s [--dir DIR]... [--rounds N] [--seed S] [--scales 1,3,10] [--sorter-only]\n";
  for (int i = 1; i < argc; i += 2) {
    const std::string opt = argv[i];
    if (opt == "--sorter-only") {
      options.sorterOnly = true;
      --i;
    } else if (i + 1 >= argc) {
      std::fprintf(stderr, usage, argv[0]);
      return 2;
    } else if (opt == "--dir") {
      bases.push_back(argv[i + 1]);
    } else if (opt == "--rounds") {
      options.rounds = std::max(1, std::atoi(argv[i + 1]));
    } else if (opt == "--seed") {
      options.seed = std::strtoull(argv[i + 1], nullptr, 10);
    } else if (opt == "--scales" && !scalesOf(argv[i + 1]).empty()) {
      options.scales = scalesOf(argv[i + 1]);
    } else {
      std::fprintf(stderr, usage, argv[0]);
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
  std::printf("the sorter (runSorter as morvalin --batch runs it) against the durable rewrite of the same bytes,\n"
              "at each scale of the set\n");
  try {
    for (const std::string& base : bases) measureIn(base, options);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
