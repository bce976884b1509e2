// The sorter's last line of defence: its error log failing too. A run fails
// once (a full disk while the first file is rewritten), and then each step of
// the append to ERROR.LOG fails in turn. The first error is still shown on
// row 12, the log's own failure is named on row 14 with its number, the log
// holds whole entries only, and every White Pages file is whole. Also: names
// of the sorter's files that are directories.

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "testing/fault_plan.h"
#include "sorter/sorter.h"
#include "sorter/sorter_error.h"
#include "testing/sorter_test_support.h"

namespace wp {
namespace {

using sorter_test::blanks;
using sorter_test::Board;

const std::string kA = "C~K1A Q~Y \r\nC~K1A Q~X \r\nC~K2A Q~X \r\n";
const std::string kB = "C~K1B Q~X \r\n";
const std::string kOldLog = errorLogEntry(53, "PARMS.ZQ");  // left by an earlier run

// The scripted platform, with a second fault armed when the error handler
// rings its bell (just before it writes the log): the n-th step of the log.
class LogFaultPlatform : public ScriptedPlatform {
 public:
  LogFaultPlatform(Files& files, FaultPlan& faults, std::uint64_t logStep)
      : ScriptedPlatform(files), faults_(faults), logStep_(logStep) {}
  void bell() override {
    ScriptedPlatform::bell();
    if (logStep_ > 0) faults_.failAt(logStep_, ENOSPC);
  }

 private:
  FaultPlan& faults_;
  std::uint64_t logStep_;
};

TEST(SorterFaults, EveryStepOfTheErrorLogFailing) {
  Board board;
  FaultPlan faults;
  Files files(board.dir.path(), &faults);
  auto setUp = [&] {
    board.wp("0A.WP", kA);
    board.wp("0B.WP", kB);
    std::filesystem::remove(board.dir.file("WPDUPE.DAT"));
    std::filesystem::remove(board.dir.file("SORT.WP"));
    board.dir.write("ERROR.LOG", kOldLog);
  };

  // Where the run fails first: at the first step of the rewrite of 0A.WP,
  // when SORT.WP and WPDUPE.DAT are already written.
  std::uint64_t rewriteStep = 0;
  {
    setUp();
    ScriptedPlatform pf(files);
    pf.key('C');
    const std::uint64_t before = faults.steps();
    runSorter(pf);
    const std::uint64_t total = faults.steps() - before;
    // The first step whose failure leaves WPDUPE.DAT written and 0A.WP as
    // it was.
    for (std::uint64_t n = 1; n <= total && rewriteStep == 0; ++n) {
      setUp();
      ScriptedPlatform p(files);
      p.key('C');
      faults.failAt(n, EIO);
      runSorter(p);
      faults.clearFault();
      if (board.dir.exists("WPDUPE.DAT") && board.dir.read("WPDUPE.DAT") == "C~K1A Q~Y \r\n" &&
          board.readWp("0A.WP") == kA)
        rewriteStep = n;
    }
  }
  ASSERT_GT(rewriteStep, 0u);

  // The steps of the log's append.
  std::uint64_t logSteps = 0;
  {
    setUp();
    LogFaultPlatform pf(files, faults, 0);
    pf.key('C');
    faults.failAt(rewriteStep, EIO);
    const std::uint64_t before = faults.steps();
    runSorter(pf);
    logSteps = faults.steps() - before - rewriteStep;
    ASSERT_EQ(board.dir.read("ERROR.LOG"), kOldLog + errorLogEntry(57, "WP\\0A.WP"));
  }
  ASSERT_GE(logSteps, 3u);

  for (std::uint64_t k = 1; k <= logSteps; ++k) {
    SCOPED_TRACE("log step " + std::to_string(k) + " of " + std::to_string(logSteps));
    setUp();
    LogFaultPlatform pf(files, faults, k);
    pf.key('C');
    faults.failAt(rewriteStep, EIO);
    runSorter(pf);
    faults.clearFault();
    EXPECT_EQ(pf.screen().rowTrimmed(12), blanks(11) + "Execution Error # 57  Device I/O error");
    EXPECT_EQ(pf.screen().rowTrimmed(14), blanks(11) + "ERROR.LOG not written: Execution Error # 61  Disk full");
    EXPECT_EQ(board.dir.read("ERROR.LOG"), kOldLog) << "the failed entry is taken back whole";
    EXPECT_EQ(board.readWp("0A.WP"), kA);
    EXPECT_EQ(board.readWp("0B.WP"), kB);
    // The duplicate taken out of 0A.WP is in WPDUPE.DAT (and still in 0A.WP).
    EXPECT_EQ(board.dir.read("WPDUPE.DAT"), "C~K1A Q~Y \r\n");
  }
}

TEST(SorterFaults, FileNamesThatAreDirectories) {
  const struct {
    const char* what;
    const char* directory;
    const char* row12;  // nullptr: the run ends normally
  } cases[] = {
      {"a White Pages name", "WP/0A.WP", nullptr},
      {"SORT.WP", "SORT.WP", "Execution Error # 75  Path/File access error"},
      {"WPDUPE.DAT", "WPDUPE.DAT", "Execution Error # 75  Path/File access error"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Board board;
    board.wp("0B.WP", kA);
    std::filesystem::remove_all(board.dir.file(c.directory));
    board.dir.mkdir(std::string(c.directory) + "/inside");
    FaultPlan faults;
    Files files(board.dir.path(), &faults);
    ScriptedPlatform pf(files);
    pf.key('C');
    EXPECT_EQ(runSorter(pf), c.row12 ? kSorterErrorStatus : 0);
    if (c.row12) {
      EXPECT_EQ(pf.screen().rowTrimmed(12), blanks(11) + c.row12);
      EXPECT_EQ(board.readWp("0B.WP"), kA) << "the file is left as it was";
    } else {
      EXPECT_FALSE(board.dir.exists("ERROR.LOG"));
      EXPECT_EQ(board.readWp("0B.WP"), "C~K1A Q~X \r\nC~K2A Q~X \r\n") << "the other files are sorted";
    }
    EXPECT_TRUE(std::filesystem::is_directory(board.dir.file(std::string(c.directory) + "/inside")));
  }
}

}  // namespace
}  // namespace wp
