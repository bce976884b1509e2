// Failures while the set is sorted: injected at every step of a run, and
// real ones (a file size limit, a full file system, a directory that cannot
// be written). Whatever fails, every White Pages file is either as it was or
// completely sorted, and no duplicate taken out of a file is lost.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "testing/fault_plan.h"
#include "testing/real_limits.h"
#include "sorter/sorter.h"
#include "sorter/sorter_error.h"
#include "testing/sorter_test_support.h"

namespace wp {
namespace {

using sorter_test::blanks;
using sorter_test::Board;
using sorter_test::Session;

// A file of the board, its content before the run, and what a completed
// sort makes of it.
struct WpCase {
  std::string name;
  std::string before;
  std::string after;
  std::string dupes;
};

const std::vector<WpCase> kThreeFiles = {
    {"0A.WP", "C~K1A Q~Y \r\nC~K1A Q~X \r\nC~K2A Q~X \n", "C~K1A Q~X \r\nC~K2A Q~X \r\n",
     "C~K1A Q~Y \r\n"},
    {"0B.WP", "NOT A RECORD\r\nC~K1B Q~X O~920101 \r\nC~K1B Q~X O~910101 \r\n",
     "C~K1B Q~X O~910101 \r\n", "C~K1B Q~X O~920101 \r\nNOT A RECORD\r\n"},
    {"0C.WP", "C~K3C Q~X \r\nC~K2C Q~B \r\nC~K2C Q~A \r\nC~K2C Q~C \r\n",
     "C~K2C Q~A \r\nC~K3C Q~X \r\n", "C~K2C Q~B \r\nC~K2C Q~C \r\n"},
};

std::vector<std::string> leftoverTemporaries(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR* d = opendir(dir.c_str())) {
    while (const dirent* e = readdir(d)) {
      const std::string n = e->d_name;
      if (n.size() > 2 && n[0] == '.' && n != "..") names.push_back(n);
    }
    closedir(d);
  }
  return names;
}

// Checks that every file is whole after a run that ended early: the files
// before the one that failed are sorted, the rest untouched, and WPDUPE.DAT
// holds the duplicates of the sorted ones, plus at most those of the run of
// files that was being written when the failure struck (their duplicates go
// to WPDUPE.DAT, flushed, before any of them is replaced). Returns how many
// were sorted.
std::size_t expectWhole(const Board& board, const std::vector<WpCase>& set) {
  std::size_t sorted = 0;
  while (sorted < set.size() && board.readWp(set[sorted].name) == set[sorted].after) ++sorted;
  for (std::size_t i = sorted; i < set.size(); ++i)
    EXPECT_EQ(board.readWp(set[i].name), set[i].before) << set[i].name;
  std::string dupes;
  for (std::size_t i = 0; i < sorted; ++i) dupes += set[i].dupes;
  const std::string got = board.dir.exists("WPDUPE.DAT") ? board.dir.read("WPDUPE.DAT") : "";
  bool runOfFiles = got == dupes;
  for (std::size_t end = sorted + 1; end <= set.size() && !runOfFiles; ++end) {
    std::string more = dupes;
    for (std::size_t i = sorted; i < end; ++i) more += set[i].dupes;
    runOfFiles = got == more;
  }
  EXPECT_TRUE(runOfFiles) << "WPDUPE.DAT: " << got;
  EXPECT_EQ(leftoverTemporaries(board.dir.file("WP")), std::vector<std::string>{});
  EXPECT_EQ(leftoverTemporaries(board.dir.path()), std::vector<std::string>{});
  return sorted;
}

void writeSet(Board& board, const std::vector<WpCase>& set) {
  for (const WpCase& f : set) board.wp(f.name, f.before);
}

TEST(SorterFailure, AFaultAtAnyStepLeavesEveryFileWholeAndIsLogged) {
  std::uint64_t steps = 0;
  {
    Board board;
    writeSet(board, kThreeFiles);
    Session s(board);
    s.platform.key('C');
    ASSERT_EQ(s.run(), 0);
    ASSERT_EQ(expectWhole(board, kThreeFiles), 3u);
    steps = s.faults.steps();
  }
  ASSERT_GT(steps, 26u);

  struct Fault {
    int errnoValue;
    int number;
    const char* row12;
  } faults[] = {
      {ENOENT, 53, "Execution Error # 53  File NOT found"},
      {ENOSPC, 61, "Execution Error # 61  Disk full"},
  };
  for (const Fault& fault : faults) {
    std::set<std::string> named;
    std::set<std::size_t> sortedCounts;
    for (std::uint64_t n = 1; n <= steps; ++n) {
      SCOPED_TRACE("errno " + std::to_string(fault.errnoValue) + " at step " + std::to_string(n));
      Board board;
      writeSet(board, kThreeFiles);
      Session s(board);
      s.platform.key('C');
      s.faults.failAt(n, fault.errnoValue);
      EXPECT_EQ(s.run(), kSorterErrorStatus) << "the error handler ends the run with status 1";
      EXPECT_EQ(s.platform.screen().rowTrimmed(12), blanks(11) + fault.row12);
      EXPECT_EQ(s.platform.tones().back(), (ToneEvent{0, 0}));
      sortedCounts.insert(expectWhole(board, kThreeFiles));

      const std::string log = board.dir.read("ERROR.LOG");
      const std::string head = "*** Morvalin *** Execution error # " + std::to_string(fault.number) +
                               "\r\n\r\n\r\nLast file opened ";
      ASSERT_EQ(log.substr(0, head.size()), head);
      const std::string name = log.substr(head.size(), log.find('\r', head.size()) - head.size());
      EXPECT_EQ(log, errorLogEntry(fault.number, name));
      named.insert(name);
    }
    for (const std::string& name : named) {
      const bool wpName = name.size() == 8 && name.compare(0, 4, "WP\\0") == 0 &&
                          name[4] >= 'A' && name[4] <= 'Z' && name.compare(5, 3, ".WP") == 0;
      EXPECT_TRUE(wpName || name == "PARMS.ZQ" || name == "SORT.WP" || name == "WPDUPE.DAT") << name;
    }
    for (const char* name : {"PARMS.ZQ", "SORT.WP", "WPDUPE.DAT", "WP\\0A.WP", "WP\\0Z.WP"})
      EXPECT_EQ(named.count(name), 1u) << name;
    EXPECT_EQ(sortedCounts, (std::set<std::size_t>{0, 1, 2, 3})) << "failures hit each file in turn";
  }
}

TEST(SorterFailure, TwoFailingRunsLeaveTwoEntries) {
  Board board;
  writeSet(board, kThreeFiles);
  for (int e : {ENOENT, ENOSPC}) {
    Session s(board);
    s.platform.key('C');
    s.faults.failAt(1, e);  // the search for PARMS.ZQ
    EXPECT_EQ(s.run(), kSorterErrorStatus);
  }
  EXPECT_EQ(board.dir.read("ERROR.LOG"),
            errorLogEntry(53, "PARMS.ZQ") + errorLogEntry(61, "PARMS.ZQ"));
  expectWhole(board, kThreeFiles);
}

// ---- Real limits ------------------------------------------------------------

// The line the general handler shows on row 12 for error `number`.
std::string errorRow(int number) {
  return blanks(11) + "Execution Error # " + std::to_string(number) + "  " + std::string(errorText(number));
}

// A file of `records` records with a duplicate for every tenth one.
WpCase bigFile(const std::string& name, int records) {
  std::vector<std::string> kept, dupes;
  std::string before;
  for (int i = 0; i < records; ++i) {
    const std::string call = "C~K" + std::to_string(i) + "B Q~N0HUB.#NOCAL.CA.USA.NA ";
    kept.push_back(call + "O~910101 N~OPERATOR L~SOME TOWN ");
    if (i % 10 == 0) dupes.push_back(call + "O~920101 N~OPERATOR L~SOME TOWN ");
  }
  // Unsorted on disk: newest first, Unix line ends.
  for (auto it = dupes.rbegin(); it != dupes.rend(); ++it) before += *it + "\n";
  for (auto it = kept.rbegin(); it != kept.rend(); ++it) before += *it + "\n";
  std::sort(kept.begin(), kept.end());
  std::sort(dupes.begin(), dupes.end());
  WpCase f{name, before, "", ""};
  for (const auto& l : kept) f.after += l + "\r\n";
  for (const auto& l : dupes) f.dupes += l + "\r\n";
  return f;
}

std::vector<WpCase> setWithBigMiddle(int records) {
  return {kThreeFiles[0], bigFile("0B.WP", records), kThreeFiles[2]};
}

TEST(SorterFailure, FileSizeLimitStopsTheRunBeforeTheBigFileIsTouched) {
  const auto set = setWithBigMiddle(500);
  ASSERT_GT(set[1].before.size(), 32000u);
  Board board;
  writeSet(board, set);
  Session s(board);
  s.platform.key('C');
  int status = -1;
  {
    FileSizeLimit limit(16384);
    status = s.run();
  }
  EXPECT_EQ(status, kSorterErrorStatus);
  EXPECT_EQ(s.platform.screen().rowTrimmed(12), blanks(11) + "Execution Error # 61  Disk full");
  EXPECT_EQ(expectWhole(board, set), 1u);
  EXPECT_EQ(board.dir.read("WPDUPE.DAT"), set[0].dupes);
  EXPECT_EQ(board.dir.read("ERROR.LOG"), errorLogEntry(61, "SORT.WP"));
  EXPECT_FALSE(board.dir.exists("SORT.WP")) << "the copy that did not fit is gone, not cut short";
}

TEST(SorterFailure, FullFileSystemLeavesTheFileThatDidNotFitWhole) {
  const auto set = setWithBigMiddle(500);  // about 40 KB: its new copy cannot fit beside it
  Board board;
  TmpfsMount disk(board.dir.file("WP"), 64 * 1024);
  if (!disk.available()) GTEST_SKIP() << "no private tmpfs here: " << disk.why();
  writeSet(board, set);
  Session s(board);
  s.platform.key('C');
  EXPECT_EQ(s.run(), kSorterErrorStatus);
  EXPECT_EQ(s.platform.screen().rowTrimmed(12), blanks(11) + "Execution Error # 61  Disk full");
  EXPECT_EQ(board.readWp("0A.WP"), set[0].after);
  EXPECT_EQ(board.readWp("0B.WP"), set[1].before);
  EXPECT_EQ(board.readWp("0C.WP"), set[2].before);
  // The new content of 0B.WP did not fit: it was left out of the run of
  // files written, its duplicates with it; 0A.WP before it was written.
  EXPECT_EQ(board.dir.read("WPDUPE.DAT"), set[0].dupes);
  EXPECT_EQ(board.dir.read("ERROR.LOG"), errorLogEntry(61, "WP\\0B.WP"));
}

TEST(SorterFailure, UnwritableWhitePagesDirectoryLeavesItsFilesWhole) {
  Board board;
  writeSet(board, kThreeFiles);
  const std::string wpDir = board.dir.file("WP");
  ASSERT_EQ(chmod(board.dir.path().c_str(), 0777), 0);
  ASSERT_EQ(chmod(wpDir.c_str(), 0555), 0);
  // The number of the error the run showed on row 12 (0 for none; 253 when
  // row 12 is not the handler's line, 252 when the run's status does not
  // say whether the handler ended it).
  const auto body = [&] {
    Session s(board);
    s.platform.key('C');
    const int status = s.run();
    if (status != (s.platform.screen().rowTrimmed(12).empty() ? 0 : kSorterErrorStatus)) return 252;
    const std::string row = s.platform.screen().rowTrimmed(12);
    if (row.empty()) return 0;
    const std::string head = blanks(11) + "Execution Error # ";
    if (row.rfind(head, 0) != 0) return 253;
    const int n = std::atoi(row.c_str() + head.size());
    return row == errorRow(n) ? n : 253;
  };
  // Permission bits do not bind root: the run is made as nobody then.
  const int shown = runningAsRoot() ? runAsUser("nobody", body) : body();
  chmod(wpDir.c_str(), 0755);
  if (shown == -1 && runningAsRoot()) GTEST_SKIP() << "running as root and cannot drop to user nobody";
  EXPECT_EQ(shown, 70) << "error 70, Permission denied, on row 12";
  EXPECT_EQ(errorRow(70), blanks(11) + "Execution Error # 70  Permission denied");
  EXPECT_EQ(expectWhole(board, kThreeFiles), 0u);
  // The board lock cannot be made in the directory: refused before any
  // file is read, so nothing was moved to WPDUPE.DAT.
  EXPECT_FALSE(board.dir.exists("WPDUPE.DAT"));
  EXPECT_EQ(board.dir.read("ERROR.LOG"), errorLogEntry(70, "WP\\0A.WP"));
}

}  // namespace
}  // namespace wp
