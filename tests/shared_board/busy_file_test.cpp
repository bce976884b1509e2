// One White Pages file that the board software keeps changing never ends a
// run: the sorter sorts it again a few times, then leaves it for the next
// run and goes on with the others, naming it; the maintenance pass leaves
// the file its own write cannot get at and goes on. The file is changed on
// purpose, through the fault seam, at every step the program takes.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "common/parms.h"
#include "editor/editor_state.h"
#include "editor/maintenance_pass.h"
#include "sorter/sorted_lines.h"
#include "sorter/sorter.h"
#include "testing/fault_plan.h"
#include "testing/scripted_platform.h"
#include "testing/temp_dir.h"

namespace wp {
namespace {

namespace fs = std::filesystem;

const std::string kParms = ";ZQWPAG_DIR=WP\\\r\n;WP_FILE_TYPE=S\r\nZQ_SIGN=N0HUB\r\n";

std::string recordLine(const std::string& call) {
  return "C~" + call + " Q~N0HUB.#NOCAL.CA.USA.NA O~910906 N~V1 \r\n";
}

// At every step, the board software writes `target` anew with the same
// text and renames it over the file: a new file each time, never the one a
// program read.
class ChangesAtEveryStep : public FaultPlan {
 public:
  ChangesAtEveryStep(std::string target, std::string text) : target_(std::move(target)), text_(std::move(text)) {}
  int beforeStep(std::string_view what, std::string_view path) override {
    const int e = FaultPlan::beforeStep(what, path);
    const std::string tmp = target_ + ".board";
    std::ofstream(tmp, std::ios::binary) << text_;
    fs::rename(tmp, target_);
    ++changes_;
    return e;
  }
  int changes() const { return changes_; }

 private:
  std::string target_;
  std::string text_;
  int changes_ = 0;
};

TEST(BusyFile, TheSorterLeavesAFileThatKeepsChangingAndSortsTheOthers) {
  TempDir dir;
  dir.write("PARMS.ZQ", kParms);
  const std::string busy = recordLine("K2BBBA") + recordLine("K1AAAA");
  const std::string other = recordLine("K2BBBB") + recordLine("K1AAAB");
  dir.write("WP/0A.WP", busy);
  dir.write("WP/0B.WP", other);
  ChangesAtEveryStep board(dir.file("WP/0A.WP"), busy);
  Files files(dir.path(), &board);
  ScriptedPlatform pf(files);
  pf.key('C');
  SorterRun run;
  EXPECT_EQ(runSorter(pf, SorterStart::FirstScreen, run), 0);
  ASSERT_GT(board.changes(), 0);
  for (int row = 1; row <= 25; ++row)
    EXPECT_EQ(pf.screen().rowTrimmed(row).find("Execution Error"), std::string::npos) << pf.screen().rowTrimmed(row);
  EXPECT_EQ(run.busyFiles, std::vector<std::string>{"WP\\0A.WP"});
  EXPECT_NE(pf.screen().rowTrimmed(17).find("Left for the next run, changing while sorted: WP\\0A.WP"),
            std::string::npos)
      << pf.screen().rowTrimmed(17);
  EXPECT_EQ(dir.read("WP/0A.WP"), busy) << "left as the board software wrote it";
  EXPECT_EQ(dir.read("WP/0B.WP"), sortedCopy(other)) << "the others sorted";
  EXPECT_NE(sortedCopy(other), other);
  for (const auto& e : fs::directory_iterator(dir.file("WP")))
    EXPECT_EQ(e.path().filename().string().find(".varnel-"), std::string::npos) << "no leftover " << e.path();
}

TEST(BusyFile, ThePassLeavesAFileItsWriteCannotGetAtAndGoesOn) {
  TempDir dir;
  dir.write("PARMS.ZQ", kParms);
  // A record without a digit in its callsign is rejected: removed from its
  // file by the pass's own write.
  const std::string busy = recordLine("K1AAAA") + recordLine("NOBADA");
  dir.write("WP/0A.WP", busy);
  dir.write("WP/0B.WP", recordLine("K1AAAB") + recordLine("NOBADB"));
  ChangesAtEveryStep board(dir.file("WP/0A.WP"), busy);
  Files files(dir.path(), &board);
  ScriptedPlatform pf(files);
  EditorState ed(pf);
  ed.parms = parseParms(kParms);
  ed.maintenance.startLetter = 'A';
  EXPECT_EQ(runMaintenancePass(ed), Next::MainMenu);
  EXPECT_EQ(dir.read("WP/0A.WP"), busy) << "left for the next pass";
  EXPECT_EQ(dir.read("WP/0B.WP"), recordLine("K1AAAB")) << "the other file's bad record is gone";
}

}  // namespace
}  // namespace wp
