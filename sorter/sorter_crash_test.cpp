// The sorter killed with SIGKILL at random moments loses no line and cuts
// no file short, with its flushes grouped over runs of files.
//
// The sorter runs in a child process on the real file layer over a board of
// unsorted files with duplicates. It is killed at a random step of its file
// work, and the parent checks the board as the kill left it: each White Pages file is
// as it was or exactly its sorted, de-duplicated content (never shorter),
// every line of every file is in its file or in WPDUPE.DAT, and WPDUPE.DAT
// ends in a whole line. Then the sorter runs again to its end: every file is
// sorted, still no line is lost, and no temporary file the kill left
// survives that run.

#include <gtest/gtest.h>
#include <algorithm>
#include <cstdio>
#include <map>
#include <random>
#include <set>
#include <string>

#include "platform/files/files.h"
#include "sorter/sorted_lines.h"
#include "sorter/sorter.h"
#include "testing/kill_at_step.h"
#include "testing/scripted_platform.h"
#include "testing/temp_dir.h"
#include "testing/parms_zq.h"

namespace wp {
namespace {

constexpr int kTrials = 30;
constexpr int kLinesPerFile = 400;

struct WpFile {
  std::string before;
  std::string after;  // sorted, one line of each duplicate key
};
using Board = std::map<std::string, WpFile>;  // by name in WP/

Board generate(std::mt19937& rng) {
  Board board;
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    std::vector<std::string> lines;
    for (int i = 0; i < kLinesPerFile; ++i) {
      // About one line in five repeats an earlier callsign.
      const int call = (i > 10 && rng() % 5 == 0) ? static_cast<int>(rng() % i) : i;
      lines.push_back("C~K" + std::to_string(call) + letter + " Q~N0HUB.#NOCAL.CA.USA.NA O~9" +
                      std::to_string(100000 + rng() % 99999) + " N~NAME" + std::to_string(i) + " \r\n");
    }
    std::shuffle(lines.begin(), lines.end(), rng);
    WpFile f;
    for (const std::string& l : lines) f.before += l;
    std::string_view prevKey;
    const std::string sorted = sortedCopy(f.before);
    for (std::string_view line : splitLines(sorted)) {
      const auto key = duplicateKey(line);
      if (key && *key != prevKey) f.after += std::string(line) + "\r\n";
      prevKey = key ? *key : prevKey;
    }
    board["0" + std::string(1, letter) + ".WP"] = f;
  }
  return board;
}

void writeBoard(TempDir& dir, const Board& board) {
  dir.write("PARMS.ZQ", parmsZq({.sign = ""}));
  dir.mkdir("WP");
  for (const auto& [name, f] : board) dir.write("WP/" + name, f.before);
}

// The sorter on the board in `boardDir`, for a child process
// (testing/kill_at_step.h): 3 when it ended in a run-time error.
RunOnFiles sorterOn(const std::string& boardDir) {
  return [boardDir](FileFaults* faults) {
    Files files(boardDir, faults);
    ScriptedPlatform pf(files);
    pf.key('C');
    runSorter(pf);
    return pf.screen().rowTrimmed(12).find("Execution Error") != std::string::npos ? 3 : 0;
  };
}

int runToEnd(const std::string& boardDir) { return runInChild(sorterOn(boardDir)).status; }

// Checks the board; returns how many files are sorted. Right after a kill,
// WPDUPE.DAT may end in part of a line (an append cut short, whose files
// were not replaced); the next run takes it away.
int checkBoard(const TempDir& dir, const Board& board, const std::string& what, bool killed = false) {
  const std::string dupes = dir.exists("WPDUPE.DAT") ? dir.read("WPDUPE.DAT") : "";
  if (!killed) {
    EXPECT_TRUE(dupes.empty() || dupes.ends_with("\r\n")) << what << ": WPDUPE.DAT ends in half a line";
  }
  std::multiset<std::string> moved;
  for (std::string_view l : splitLines(dupes)) moved.emplace(l);
  int sorted = 0;
  for (const auto& [name, f] : board) {
    const std::string now = dir.read("WP/" + name);
    if (now == f.after) {
      ++sorted;
      // Every line that left the file is in WPDUPE.DAT.
      std::multiset<std::string> kept;
      for (std::string_view l : splitLines(now)) kept.emplace(l);
      for (std::string_view l : splitLines(f.before)) {
        const std::string line(l);
        if (kept.count(line)) continue;
        EXPECT_GT(moved.count(line), 0u) << what << ": " << name << " lost " << line;
      }
    } else {
      EXPECT_EQ(now, f.before) << what << ": " << name << " is neither as it was nor sorted";
    }
  }
  return sorted;
}

TEST(SorterCrash, KilledAtRandomMomentsLosesNoLineAndLeavesNoTemporaryFileForLong) {
  const unsigned seed = std::random_device{}();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 rng(seed);
  const Board board = generate(rng);

  std::uint64_t steps = 0;
  {
    TempDir dir;
    writeBoard(dir, board);
    const ChildRun whole = runInChild(sorterOn(dir.path()));
    ASSERT_EQ(whole.status, 0);
    ASSERT_EQ(checkBoard(dir, board, "full run"), static_cast<int>(board.size()));
    steps = whole.steps;
  }
  ASSERT_GT(steps, 0u);

  int killedMidway = 0;
  int staleLeft = 0;
  for (int trial = 0; trial < kTrials; ++trial) {
    const std::string what = "trial " + std::to_string(trial);
    TempDir dir;
    writeBoard(dir, board);
    // The moment is a step of the run's file work, spread over the whole
    // run, so it lands inside the work however busy the machine is.
    const ChildRun run = runInChild(sorterOn(dir.path()), stepOfTrial(trial, kTrials, steps, rng));
    const int sorted = checkBoard(dir, board, what, /*killed=*/true);
    if (run.killed() && sorted < static_cast<int>(board.size())) ++killedMidway;
    int stale = 0;
    for (const std::string& name : fileNamesIn(dir.file("WP"))) stale += name[0] == '.';
    staleLeft += stale > 0;

    EXPECT_EQ(runToEnd(dir.path()), 0) << what;
    EXPECT_EQ(checkBoard(dir, board, "the run after " + what), static_cast<int>(board.size()));
    for (const std::string& name : fileNamesIn(dir.file("WP")))
      EXPECT_NE(name[0], '.') << what << ": survived the next run: " << name;
  }
  EXPECT_GT(killedMidway, kTrials / 4) << "the kills landed inside the runs";
  std::printf("a run of %llu steps; %d of %d kills left a temporary file; none survived the next run\n",
              static_cast<unsigned long long>(steps), staleLeft, kTrials);
}

}  // namespace
}  // namespace wp
