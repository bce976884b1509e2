// A maintenance pass killed with SIGKILL at random moments loses no record.
//
// The pass runs in a child process on the real file layer over a generated
// board whose records are mostly rejected (and some repaired). The child is
// killed at a random step of its file work; the parent checks the board as
// the kill left it: every original record is in its White Pages file (as it was, or as
// repaired) or in VARNEL.REJ, or in both; every White Pages file is a run of
// whole lines of its own records, in their order; the reject file is a run of
// whole entries. Then the next pass runs to its end: no temporary file the
// kill left survives it.

#include <gtest/gtest.h>
#include <cstdio>
#include <map>
#include <random>

#include "common/parms.h"
#include "editor/editor_state.h"
#include "editor/maintenance_pass.h"
#include "testing/kill_at_step.h"
#include "testing/record_fate.h"
#include "testing/scripted_platform.h"
#include "testing/temp_dir.h"
#include "testing/parms_zq.h"

namespace wp {
namespace {

constexpr int kRecordsPerFile = 24;
constexpr int kTrials = 40;

struct Record {
  std::string line;      // as generated, CR LF included
  std::string repaired;  // the line after the home BBS repair, or empty
  bool rejected = false;
};

struct Board {
  std::map<char, std::vector<Record>> files;  // by last letter, SMALL format
};

Board generate(std::mt19937& rng) {
  Board board;
  const std::string home = "N0HUB.#NOCAL.CA.USA.NA";
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    std::vector<Record>& recs = board.files[letter];
    for (int i = 0; i < kRecordsPerFile; ++i) {
      const std::string tail = std::string(1, letter);
      // A callsign with a digit, and one without (two letters for i).
      const std::string good = "W" + std::to_string(100 + i) + "X" + tail;
      const std::string bad = std::string("WA") + static_cast<char>('A' + i / 26) +
                              static_cast<char>('A' + i % 26) + "X" + tail;
      Record r;
      switch (rng() % 5) {
        case 0:
          r.line = "C~" + good + " Q~" + home + " O~910906 N~JOE Z~12345 L~TOWN \r\n";
          break;
        case 1:  // bare home BBS, repaired from the lookup file
          r.line = "C~" + good + " Q~N0HUB O~910906 N~JOE Z~12345 L~TOWN \r\n";
          r.repaired = "C~" + good + " Q~" + home + " O~910906 N~JOE Z~12345 L~TOWN \r\n";
          break;
        case 2:  // badly formatted
          r.line = "C~" + good + " Q~" + home + " N~JOEZ~01234 L~TOWN \r\n";
          r.rejected = true;
          break;
        default:  // callsign without a digit
          r.line = "C~" + bad + " Q~" + home + " L~CITY \r\n";
          r.rejected = true;
          break;
      }
      recs.push_back(r);
    }
  }
  return board;
}

std::string fileText(const std::vector<Record>& recs) {
  std::string text;
  for (const Record& r : recs) text += r.line;
  return text;
}

void writeBoard(TempDir& dir, const Board& board) {
  dir.write("PARMS.ZQ", parmsZq({.sign = "N0BBS", .lookupFile = "HLOOKUP.TXT"}));
  dir.write("HLOOKUP.TXT", "N0HUB   .#NOCAL.CA.USA.NA\r\n");
  dir.mkdir("WP");
  for (const auto& [letter, recs] : board.files)
    dir.write("WP/0" + std::string(1, letter) + ".WP", fileText(recs));
}

// The pass on the board in `boardDir`, for a child process (testing/kill_at_step.h).
RunOnFiles passOn(const std::string& boardDir) {
  return [boardDir](FileFaults* faults) {
    Files files(boardDir, faults);
    ScriptedPlatform pf(files);
    EditorState ed(pf);
    ed.parms = loadParms(files);
    ed.maintenance.startLetter = 'A';
    runMaintenancePass(ed);
    return 0;
  };
}

// Checks the board as a kill left it; returns the number of records that
// had left their White Pages file by then.
int checkBoard(TempDir& dir, const Board& board, const std::string& what) {
  const std::string rej = dir.exists("VARNEL.REJ") ? dir.read("VARNEL.REJ") : "";
  std::map<std::string, int> rejCount;
  {
    bool whole = true;
    for (const std::string& entry : linesWithEnds(rej, &whole)) ++rejCount[entry];
    EXPECT_TRUE(whole) << what << ": the reject file ends in a whole entry";
  }
  int gone = 0;
  for (const auto& [letter, recs] : board.files) {
    const std::string name = "WP/0" + std::string(1, letter) + ".WP";
    const std::string text = dir.exists(name) ? dir.read(name) : "";
    bool whole = true;
    std::vector<std::string> lines = linesWithEnds(text, &whole);
    EXPECT_TRUE(whole) << what << ": " << name << " ends in a whole line";
    // The file's lines are its records, as they were or as repaired, in
    // their order; a record not among them must be in the reject file.
    std::size_t li = 0;
    for (const Record& r : recs) {
      if (li < lines.size() && (lines[li] == r.line || (!r.repaired.empty() && lines[li] == r.repaired))) {
        ++li;
        continue;
      }
      ++gone;
      EXPECT_TRUE(rejCount[rejectEntryOf(r.line)] > 0) << what << ": lost " << r.line;
      EXPECT_TRUE(r.rejected) << what << ": a record that is not to be rejected left " << name;
    }
    EXPECT_EQ(li, lines.size()) << what << ": " << name << " holds a line that is none of its records";
  }
  return gone;
}

// A whole pass; returns its count of file steps.
std::uint64_t runToEnd(const Board& board) {
  TempDir dir;
  writeBoard(dir, board);
  const ChildRun run = runInChild(passOn(dir.path()));
  EXPECT_EQ(run.status, 0);
  // The pass that ran to its end rejected exactly the records to reject.
  int rejected = 0;
  for (const auto& [letter, recs] : board.files)
    for (const Record& r : recs) rejected += r.rejected;
  EXPECT_EQ(checkBoard(dir, board, "full run"), rejected);
  return run.steps;
}

TEST(MaintenancePassCrash, KilledAtRandomMomentsLosesNoRecord) {
  const unsigned seed = std::random_device{}();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 rng(seed);
  const Board board = generate(rng);
  const std::uint64_t steps = runToEnd(board);
  ASSERT_GT(steps, 0u);

  int rejects = 0;
  for (const auto& [letter, recs] : board.files)
    for (const Record& r : recs) rejects += r.rejected;
  ASSERT_GT(rejects, 4);

  int killedMidway = 0;
  int staleLeft = 0;
  for (int trial = 0; trial < kTrials; ++trial) {
    TempDir dir;
    writeBoard(dir, board);
    // The moment is a step of the pass's file work, spread over the whole
    // pass, so it lands inside the work however busy the machine is.
    const ChildRun run = runInChild(passOn(dir.path()), stepOfTrial(trial, kTrials, steps, rng));
    const bool killed = run.killed();
    int gone = checkBoard(dir, board, "trial " + std::to_string(trial));
    if (killed && gone > 0) ++killedMidway;

    // A temporary file the kill left is removed by the next run, which
    // takes the board lock as it writes; that run ends the work. (Run after
    // every kill that left one, and after every fourth kill.)
    int stale = 0;
    for (const std::string& name : fileNamesIn(dir.file("WP"))) stale += name[0] == '.';
    staleLeft += stale > 0;
    if (stale == 0 && trial % 4 != 0) continue;
    EXPECT_EQ(runInChild(passOn(dir.path())).status, 0);
    EXPECT_EQ(checkBoard(dir, board, "the run after trial " + std::to_string(trial)), rejects);
    for (const std::string& name : fileNamesIn(dir.file("WP")))
      EXPECT_NE(name[0], '.') << "trial " << trial << ": survived the next run: " << name;
  }
  // The kills did land in the middle of passes, not only before or after.
  EXPECT_GT(killedMidway, kTrials / 4);
  std::printf("%d of %d kills left a temporary file; none survived the next run\n", staleLeft, kTrials);
}

}  // namespace
}  // namespace wp
