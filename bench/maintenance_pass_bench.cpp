// The maintenance check pass over a full-size MASTER/LARGE set, with every
// figure against a reference measured in the same run:
//  - the plain pass over a set whose records are all good (no callbook, so
//    nothing is asked and nothing is written), against `cat` of every file
//    of the set and against reading every file once through the file layer,
//    at 1x, 3x and 10x the size (files of 31,000, 93,000 and 310,000 bytes):
//    the pass reads each file once and again only when it changed, so the
//    time per record should not grow with the size; both the maintenance
//    menu's pass (drawn on a scripted screen) and `varnel --check`'s
//    (nothing drawn, its report kept);
//  - the same pass with wpDir given as an absolute path in lower case (the
//    reader upper-cases it, so no component matches exactly and each must
//    be found by a scan of its parent) to a board under a directory of
//    2,800 entries, against wpDir given relative; the file layer looks each
//    directory up once per run, so the two should cost the same;
//  - a pass that rejects some records (each removal a rewrite of its file
//    under the board lock), with the lock and without it (a setting only
//    benchmarks and tests have), to show what the lock costs.
//
//   maintenance_pass_bench [bytes per file at 1x, default 31000]

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "testing/wp_set_generator.h"
#include "common/parms.h"
#include "common/wp_file_set.h"
#include "editor/editor_state.h"
#include "editor/maintenance_pass.h"
#include "editor/unattended_pass.h"
#include "testing/child_process.h"
#include "testing/reporting_platform.h"
#include "testing/scripted_platform.h"
#include "testing/temp_dir.h"
#include "testing/parms_zq.h"

namespace wp {
namespace {

double seconds(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

// The benchmark's setting: the board lock off.
class WithoutLock : public FileFaults {
 public:
  int beforeStep(std::string_view, std::string_view) override { return 0; }
  bool boardLocking() const override { return false; }
};

struct PassRun {
  double seconds = 0;
  std::string summary;
};

// One pass over the board in `boardDir` with PARMS.ZQ text `parmsText`.
PassRun timePass(const std::string& boardDir, const std::string& parmsText, bool locking = true) {
  WithoutLock noLock;
  Files files(boardDir, locking ? nullptr : &noLock);
  ScriptedPlatform pf(files);
  EditorState ed(pf);
  ed.parms = parseParms(parmsText);
  ed.maintenance.startLetter = 'A';
  const auto t0 = std::chrono::steady_clock::now();
  runMaintenancePass(ed);
  PassRun r;
  r.seconds = seconds(std::chrono::steady_clock::now() - t0);
  r.summary = pf.screen().rowText(17);
  return r;
}

// The pass of `varnel --check` (nothing drawn; its report kept) over the
// board in `boardDir`, which holds its PARMS.ZQ. The summary is its last
// report line.
PassRun timeCheckOption(const std::string& boardDir) {
  Files files(boardDir);
  ReportingPlatform pf(files);
  const auto t0 = std::chrono::steady_clock::now();
  const int status = runPassRequest(pf, PassRequest{});
  PassRun r;
  r.seconds = seconds(std::chrono::steady_clock::now() - t0);
  r.summary = status == 0 && !pf.reports.empty() ? pf.reports.back() : "status " + std::to_string(status);
  return r;
}

std::string parms(const std::string& wpDir) { return wp::parmsZq({.wpDir = wpDir, .fileType = 'L', .sign = "N0BBS"}); }

// A set whose records are all good: no duplicates, every home BBS with its
// address. Returns its records.
long goodSet(const std::string& wpDir, int fileBytes) {
  WpSetOptions options;
  options.fileBytes = fileBytes;
  options.dupeShare = 0;
  options.noHomeShare = 0;
  return static_cast<long>(generateLargeSet(wpDir, options).lines);
}

// `cat` of every file of the set in visiting order, to /dev/null: the best
// of three, the files in the page cache.
double timeCat(const std::string& board, const std::string& parmsText) {
  std::vector<std::string> paths;
  Files files(board);
  for (const WpFileRef& f : visitingOrder(parseParms(parmsText))) paths.push_back(files.resolve(f.path));
  double best = 1e9;
  for (int i = 0; i < 3; ++i) {
    const auto t0 = std::chrono::steady_clock::now();
    ChildProcess cat("/bin/cat", paths);
    cat.wait(600000);
    best = std::min(best, seconds(std::chrono::steady_clock::now() - t0));
  }
  return best;
}

// The plain pass at 1x, 3x and 10x the size, against cat: the maintenance
// menu's pass on the (scripted) screens, and `varnel --check`.
int growth(TempDir& dir, int fileBytes) {
  const std::string relative = parms("wp\\");
  double perRecordAt1x = 0, checkAt1x = 0;
  std::printf("plain check pass as the set grows (targets: at most 20x cat; per record at 10x within 1.3x of 1x)\n");
  for (const int scale : {1, 3, 10}) {
    const std::string name = "grow" + std::to_string(scale);
    const std::string board = dir.file(name);
    dir.mkdir(name + "/wp");
    dir.write(name + "/" + kParmsFileName, relative);
    const long records = goodSet(board + "/wp", fileBytes * scale);
    const double cat = timeCat(board, relative);
    const PassRun pass = timePass(board, relative);
    const PassRun check = timeCheckOption(board);
    if (pass.summary.find("You have " + std::to_string(records) + " WPage files") == std::string::npos ||
        check.summary.find(" " + std::to_string(records) + " passed;") == std::string::npos) {
      std::fprintf(stderr, "unexpected summary: %s / %s\n", pass.summary.c_str(), check.summary.c_str());
      return 1;
    }
    const double perRecord = pass.seconds / static_cast<double>(records) * 1e6;
    const double checkPerRecord = check.seconds / static_cast<double>(records) * 1e6;
    if (scale == 1) perRecordAt1x = perRecord, checkAt1x = checkPerRecord;
    std::printf("  x%-2d %8ld records  cat %8.4f s  pass %8.4f s  ratio pass/cat %6.1f  %.3f us a record (%.2f of 1x)\n",
                scale, records, cat, pass.seconds, pass.seconds / cat, perRecord, perRecord / perRecordAt1x);
    std::printf("      --check (nothing drawn)  %8.4f s  ratio pass/cat %6.1f  %.3f us a record (%.2f of 1x)\n",
                check.seconds, check.seconds / cat, checkPerRecord, checkPerRecord / checkAt1x);
    std::fflush(stdout);
  }
  return 0;
}

int run(int fileBytes) {
  TempDir dir;
  // The board sits among 2,800 other entries of its parent directory.
  dir.mkdir("crowd");
  for (int i = 0; i < 2800; ++i) dir.write("crowd/entry" + std::to_string(i), "");
  const std::string board = dir.file("crowd/board");
  dir.mkdir("crowd/board/wp");
  if (const int failed = growth(dir, fileBytes)) return failed;
  const long records = goodSet(board + "/wp", fileBytes);
  const std::string relative = parms("wp\\");
  std::string lower = board + "/wp/";
  for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  const std::string absolute = parms(lower);
  if (parseParms(absolute).wpDir == lower) {
    std::fprintf(stderr, "the reader no longer upper-cases wpDir: the absolute case shows nothing\n");
    return 1;
  }

  // Reference: every file of the set read once.
  Files files(board);
  auto t0 = std::chrono::steady_clock::now();
  std::size_t bytes = 0;
  for (const WpFileRef& f : visitingOrder(parseParms(relative))) bytes += readWpFile(files, f.path).size();
  const double readOnce = seconds(std::chrono::steady_clock::now() - t0);

  const PassRun rel = timePass(board, relative);
  const PassRun abs = timePass(board, absolute);
  const std::string expected = "You have " + std::to_string(records) + " WPage files";
  for (const PassRun* r : {&rel, &abs}) {
    if (r->summary.find(expected) == std::string::npos) {
      std::fprintf(stderr, "unexpected summary: %s\n", r->summary.c_str());
      return 1;
    }
  }
  std::printf("maintenance pass over %ld records in 260 files (%zu bytes)\n", records, bytes);
  std::printf("  read every file once              : %9.4f s\n", readOnce);
  std::printf("  plain check pass, relative wpDir  : %9.4f s  (%.0f records/s)\n", rel.seconds, records / rel.seconds);
  std::printf("  ratio pass / read                 : %9.1f\n", rel.seconds / readOnce);
  std::printf("  plain check pass, absolute wpDir  : %9.4f s  (lower case, under a directory of 2,800 entries)\n",
              abs.seconds);
  std::printf("  ratio absolute / relative         : %9.2f  (target at most 1.10: %s)\n", abs.seconds / rel.seconds,
              abs.seconds / rel.seconds <= 1.10 ? "met" : "NOT met");

  // A pass that writes: a share of the records have no home BBS and are
  // rejected, each removal rewriting its file. Two equal boards, one pass
  // with the lock and one without, in alternating order.
  WpSetOptions writing;
  writing.fileBytes = fileBytes;
  writing.dupeShare = 0;
  writing.noHomeShare = 0.003;
  double on = 0, off = 0;
  long removals = 0;
  for (int round = 0; round < 2; ++round) {
    const std::string a = dir.file("locked" + std::to_string(round));
    const std::string b = dir.file("unlocked" + std::to_string(round));
    dir.mkdir(a.substr(dir.path().size() + 1) + "/wp");
    dir.mkdir(b.substr(dir.path().size() + 1) + "/wp");
    const long lines = static_cast<long>(generateLargeSet(a + "/wp", writing).lines);
    generateLargeSet(b + "/wp", writing);
    PassRun ra, rb;
    if (round == 0) {
      ra = timePass(a, relative, true);
      rb = timePass(b, relative, false);
    } else {
      rb = timePass(b, relative, false);
      ra = timePass(a, relative, true);
    }
    if (ra.summary != rb.summary) {
      std::fprintf(stderr, "the passes differ: %s / %s\n", ra.summary.c_str(), rb.summary.c_str());
      return 1;
    }
    on += ra.seconds;
    off += rb.seconds;
    removals = lines - static_cast<long>(std::atol(ra.summary.substr(ra.summary.find("You have ") + 9).c_str()));
  }
  std::printf("  pass with %ld removals, lock on   : %9.4f s  (two rounds)\n", removals, on);
  std::printf("  the same, lock off                : %9.4f s\n", off);
  std::printf("  ratio lock on / off               : %9.3f  (target at most 1.05: %s)\n", on / off,
              on / off <= 1.05 ? "met" : "NOT met");
  return 0;
}

}  // namespace
}  // namespace wp

int main(int argc, char** argv) {
  int fileBytes = argc > 1 ? std::atoi(argv[1]) : 31000;
  if (fileBytes < 100 || fileBytes > 32000) {
    std::fprintf(stderr, "bytes per file: 100 to 32000\n");
    return 2;
  }
  return wp::run(fileBytes);
}
