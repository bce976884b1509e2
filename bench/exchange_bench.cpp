// exchange_bench [rounds]
//
// The White Pages exchange on a full-size MASTER/LARGE set (260 files of
// about 32,000 bytes, about 110,000 records: testing/wp_set_generator.h),
// against references measured in the same run:
//  - merging a partner's message of 10,000 update lines (half of them new
//    callsigns, half newer data of records on the board) into the board,
//    against the durable rewrite of the files the merge changes: the same
//    bytes written crash-safe together through Files::Batch, as the merge
//    writes them (target at most 1.5);
//  - --updates on the board after those changes (10,000 records to
//    announce, the snapshot rewritten), against reading every file of the
//    set once through the file layer, the files found by one listing of
//    the directory as --updates finds them (target at most 2).
// Each round runs on fresh copies of the board; the medians are compared.
// The board sits in $TMPDIR or /tmp: the figures that count are those on a
// disk, where a flush costs what it costs.
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "bench_figures.h"
#include "common/announced_snapshot.h"
#include "common/files_board_writer.h"
#include "common/record_lines.h"
#include "editor/update_merge.h"
#include "editor/updates_announce.h"
#include "platform/files/byte_sources.h"
#include "testing/parms_zq.h"
#include "testing/scripted_platform.h"
#include "testing/temp_dir.h"
#include "testing/wp_set_generator.h"

namespace wp {
namespace {

using bench::median;

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kLines = 10000;
const Date kToday{2026, 12, 31};

double since(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

const ParmsConfig& parms() {
  static const ParmsConfig p = parseParms(parmsZq({.wpDir = "WP\\", .fileType = 'L', .sign = "N0BBS"}));
  return p;
}

// The callsigns on the board, file by file.
std::vector<std::string> callsignsOf(const std::string& board) {
  Files files(board);
  std::vector<std::string> calls;
  for (const std::string& path : exchangeFiles(parms())) {
    if (!files.exists(path)) continue;
    eachRecordLine(files.readAll(path), [&](std::string_view call, std::string_view) { calls.emplace_back(call); });
  }
  return calls;
}

// Half newer data for records on the board, half new callsigns.
std::string message(const std::vector<std::string>& onBoard, std::mt19937& rng) {
  std::set<std::string> known(onBoard.begin(), onBoard.end());
  std::string text = "From: K9BBS\r\nSubject: WP Update\r\n\r\n";
  for (int i = 0; i < kLines / 2; ++i)
    text += "On 261230 " + onBoard[rng() % onBoard.size()] + "/U @ K9BBS.#WI.USA.NA zip 53703 NEW" +
            std::to_string(i % 1000) + " Madison, WI\r\n";
  for (int added = 0; added < kLines / 2;) {
    std::string call = "K";
    call += static_cast<char>('0' + rng() % 10);
    for (int k = 0; k < 3; ++k) call += static_cast<char>('A' + rng() % 26);
    if (!known.insert(call).second) continue;
    text += "On 261230 " + call + " @ K9BBS.#WI.USA.NA zip ? Ann Madison\r\n";
    ++added;
  }
  return text;
}

// A fresh copy, on disk before anything is timed: no timed flush pays for
// the copy's writes.
void copyBoard(const std::string& from, const std::string& to) {
  fs::remove_all(to);
  fs::copy(from, to, fs::copy_options::recursive);
  ::sync();
}

double timeMerge(const std::string& board) {
  Files files(board);
  ScriptedPlatform pf(files);
  FilesBoardWriter writer(files);
  const auto t0 = Clock::now();
  FileSource input(files, "msg.txt");
  UpdateMerge merge(writer, parms(), kToday, pf);
  merge.mergeInput(input, "msg.txt");
  merge.finish();
  const double t = since(t0);
  if (merge.totals().added + merge.totals().changed < kLines * 9 / 10) {
    std::fprintf(stderr, "the merge did little: %s\n", merge.summary().c_str());
    std::exit(1);
  }
  return t;
}

// The new contents of the files the merge changed, by path.
std::vector<std::pair<std::string, std::string>> changedFiles(const std::string& before, const std::string& merged) {
  Files a(before), b(merged);
  std::vector<std::pair<std::string, std::string>> changed;
  for (const std::string& path : exchangeFiles(parms())) {
    if (!b.exists(path)) continue;
    std::string after = b.readAll(path);
    if (!a.exists(path) || a.readAll(path) != after) changed.emplace_back(path, std::move(after));
  }
  return changed;
}

// The same bytes written crash-safe together under the lock (each file
// read for its stamp, as any safe rewrite must). New files are made empty
// first, as the merge makes them.
double timeRewrite(const std::string& board, const std::vector<std::pair<std::string, std::string>>& changed) {
  Files files(board);
  const auto t0 = Clock::now();
  const Files::Lock lock = lockBoardOf(files, wpFilePath(parms(), '0', 'A'));
  Files::Batch batch(files);
  for (const auto& [path, content] : changed) {
    FileStamp stamp;
    files.readOrCreate(path, &stamp);
    batch.add(path, content, stamp, {});
  }
  batch.commit("WPSENT.DAT");
  return since(t0);
}

double timeReadAll(const std::string& board) {
  Files files(board);
  std::size_t bytes = 0;
  const auto t0 = Clock::now();
  for (const std::string& path : presentExchangeFiles(files, parms())) bytes += files.readAll(path).size();
  const double t = since(t0);
  if (bytes == 0) std::exit(1);
  return t;
}

double timeUpdates(const std::string& board, long long* announced) {
  Files files(board);
  FilesBoardWriter writer(files);
  const auto t0 = Clock::now();
  const AnnounceTotals t = announceUpdates(writer, files, parms(), kToday, {"out.txt", false, false});
  const double s = since(t0);
  *announced = t.announced;
  return s;
}

int run(int rounds) {
  TempDir dir;
  const std::string base = dir.file("base");
  dir.mkdir("base/WP");
  dir.write("base/PARMS.ZQ", parmsZq({.wpDir = "WP\\", .fileType = 'L', .sign = "N0BBS"}));
  const WpSetStats stats = generateLargeSet(base + "/WP", {});
  std::mt19937 rng(25);
  dir.write("base/msg.txt", message(callsignsOf(base), rng));
  {
    // The board has announced before: its snapshot is there.
    long long none = 0;
    timeUpdates(base, &none);
  }
  // What the merge makes of the board, and the files it changes.
  const std::string merged = dir.file("merged");
  copyBoard(base, merged);
  timeMerge(merged);
  const auto changed = changedFiles(base, merged);
  std::size_t changedBytes = 0;
  for (const auto& c : changed) changedBytes += c.second.size();

  std::vector<double> merge, rewrite, readAll, updates;
  long long announced = 0;
  const std::string work = dir.file("work");
  for (int r = 0; r < rounds; ++r) {
    // In turn first and second, so that a drift of the disk's speed falls
    // on both.
    for (int k = 0; k < 2; ++k) {
      copyBoard(base, work);
      if ((r + k) % 2 == 0) rewrite.push_back(timeRewrite(work, changed));
      else merge.push_back(timeMerge(work));
    }
    // The same changes made behind the exchange's back (the snapshot as
    // it was before them): every one of them is announced.
    copyBoard(merged, work);
    fs::copy_file(base + "/WPSENT.DAT", work + "/WPSENT.DAT", fs::copy_options::overwrite_existing);
    readAll.push_back(timeReadAll(work));
    updates.push_back(timeUpdates(work, &announced));
  }
  const double m = median(merge), w = median(rewrite), a = median(readAll), u = median(updates);
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("the exchange on %lld records in %lld files (%lld bytes), %d rounds\n", stats.lines, stats.files,
              stats.bytes, rounds);
  std::printf("  merge of %d update lines         : %9.4f s\n", kLines, m);
  std::printf("  durable rewrite of the %zu files : %9.4f s  (%zu bytes)\n", changed.size(), w, changedBytes);
  std::printf("  ratio merge / rewrite             : %9.2f  (target at most 1.5: %s)\n", m / w,
              m / w <= 1.5 ? "met" : "NOT met");
  std::printf("  --updates, %lld records announced : %9.4f s\n", announced, u);
  std::printf("  read every file of the set once   : %9.4f s\n", a);
  std::printf("  ratio updates / read              : %9.2f  (target at most 2: %s)\n", u / a,
              u / a <= 2 ? "met" : "NOT met");
  std::printf("  peak resident memory              : %9.1f MiB\n", usage.ru_maxrss / 1024.0);
  return m / w <= 1.5 && u / a <= 2 ? 0 : 1;
}

}  // namespace
}  // namespace wp

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 5;
  if (rounds < 1 || rounds > 100) {
    std::fprintf(stderr, "rounds: 1 to 100\n");
    return 2;
  }
  return wp::run(rounds);
}
