// morvalin on a real terminal (tmux at 80x25): a full-size generated
// MASTER/LARGE set comes out as a pipeline of standard tools makes it
// (LC_ALL=C sort, then a duplicate filter on the key up to "Q~", file by
// file in visiting order), and an error ends the run on its error line.

#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "testing/reference_dupe_filter.h"
#include "testing/wp_set_generator.h"
#include "testing/temp_dir.h"
#include "sorter/sorter_error.h"
#include "tests/e2e/tmux_session.h"
#include "testing/parms_zq.h"

namespace wp {
namespace {

namespace fs = std::filesystem;

class MorvalinFullSet : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!TmuxSession::available()) GTEST_SKIP() << "tmux is not installed";
    dir.mkdir("board/WP");
    dir.write("board/PARMS.ZQ", parmsZq({.fileType = 'L', .sign = ""}));
  }

  // Starts morvalin in the board and continues from its first screen.
  void startAndContinue() {
    tmux = std::make_unique<TmuxSession>(
        dir.file("board"), shellQuote(MORVALIN) + "; echo $? > ../status.txt; exec sleep 600");
    const PaneScreen first = tmux->waitForText("<C>ontinue");
    EXPECT_TRUE(first.has(6, 15, "Morvalin V2.13A")) << first.dump();
    EXPECT_TRUE(first.has(19, 8, "You may interrupt the program at any time <Q>uit now <C>ontinue"));
    EXPECT_EQ(first.at(6, 15).fg, 14);
    EXPECT_EQ(first.at(6, 15).bg, 9);
    tmux->type("C");
  }

  int exitStatus() {
    if (!waitForFile(dir.file("status.txt"), 120000)) {
      ADD_FAILURE() << "morvalin did not end:\n" << tmux->capture().dump();
      return -1;
    }
    return std::stoi(readFile(dir.file("status.txt")));
  }

  TempDir dir;
  std::unique_ptr<TmuxSession> tmux;
};

// The reference: standard tools, one White Pages file after the other.
const std::string kReference = std::string(R"SH(
cd "$1" || exit 1
for L in A B C D E F G H I J K L M N O P Q R S T U V W X Y Z; do
  for G in 0 1 2 3 4 5 6 7 8 9; do
    F="WP/$G$L.WP"
    [ -f "$F" ] || continue
    LC_ALL=C sort "$F" | LC_ALL=C awk -v out="$F.new" -v dupe=WPDUPE.DAT ')SH") +
                               kReferenceDupeFilter + R"SH(' || exit 1
    mv "$F.new" "$F" || exit 1
  done
done
)SH";

TEST_F(MorvalinFullSet, FullSizeSetComesOutAsTheReferencePipelineMakesIt) {
  const WpSetStats stats = generateLargeSet(dir.file("board/WP"));
  ASSERT_EQ(stats.files, 260);
  dir.mkdir("ref");
  fs::copy(dir.file("board/WP"), dir.file("ref/WP"), fs::copy_options::recursive);
  dir.write("reference.sh", kReference);
  ASSERT_EQ(std::system(("sh " + shellQuote(dir.file("reference.sh")) + " " + shellQuote(dir.file("ref"))).c_str()), 0);

  startAndContinue();
  ASSERT_EQ(exitStatus(), 0);
  const PaneScreen end = tmux->capture();
  long long kept = 0;
  for (const auto& e : fs::directory_iterator(dir.file("ref/WP"))) {
    const std::string text = readFile(e.path().string());
    for (char c : text) kept += c == '\n';
    EXPECT_EQ(readFile(dir.file("board/WP/" + e.path().filename().string())), text) << e.path();
  }
  const std::string dupes = readFile(dir.file("ref/WPDUPE.DAT"));
  EXPECT_EQ(readFile(dir.file("board/WPDUPE.DAT")), dupes);
  long long movedCount = 0;
  for (char c : dupes) movedCount += c == '\n';
  EXPECT_EQ(movedCount, stats.plantedDupes + stats.noHomeLines) << "the duplicates and the lines without a home BBS";
  ASSERT_GT(stats.noHomeLines, 0);
  const long long dupeCount = stats.plantedDupes;

  EXPECT_EQ(end.row(12), std::string(19, ' ') + "Checked and sorted  " + std::to_string(kept) + "  files")
      << end.dump();
  const std::string found = "Found and deleted  " + std::to_string(dupeCount) + " duplicates";
  EXPECT_EQ(end.find(found).first, 14) << end.dump();
  EXPECT_TRUE(end.has(15, 11, "Which will be found in the default directory as WPDUPE.DAT"));
  const std::string moved = "Moved  " + std::to_string(stats.noHomeLines) + " lines without a home BBS to WPDUPE.DAT";
  EXPECT_EQ(end.find(moved).first, 16) << end.dump();
  EXPECT_FALSE(fs::exists(dir.file("board/ERROR.LOG")));
  EXPECT_TRUE(fs::exists(dir.file("board/SORT.WP"))) << "9Z.WP existed";
}

TEST_F(MorvalinFullSet, AnErrorEndsTheRunOnItsLineAndIsLogged) {
  dir.write("board/WP/0A.WP", "C~K1A Q~B \r\nC~K1A Q~A \r\n");
  dir.mkdir("board/SORT.WP");  // a directory where the sorted copy must go
  startAndContinue();
  ASSERT_EQ(exitStatus(), 1) << "the error handler ends the run with status 1";
  const PaneScreen end = tmux->capture();
  EXPECT_EQ(end.row(12), std::string(11, ' ') + "Execution Error # 75  Path/File access error") << end.dump();
  EXPECT_EQ(readFile(dir.file("board/ERROR.LOG")), errorLogEntry(75, "SORT.WP"));
  EXPECT_EQ(readFile(dir.file("board/WP/0A.WP")), "C~K1A Q~B \r\nC~K1A Q~A \r\n");
}

// Run by root on a board that belongs to another user, the program acts as
// that user: a file of the board that its owner may not write (root's own,
// 0600) is refused as the owner would be, after the files before it are
// sorted, and what it makes belongs to the owner.
TEST_F(MorvalinFullSet, RunByRootOnAUsersBoardItActsAsTheBoardsOwner) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root";
  const passwd* nobody = ::getpwnam("nobody");
  ASSERT_NE(nobody, nullptr);
  dir.write("board/WP/1A.WP", "C~K1A Q~B \r\nC~K1A Q~A \r\n");
  dir.write("board/WP/1B.WP", "C~K1B Q~B \r\nC~K1B Q~A \r\n");
  ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
  for (const char* own : {"board", "board/WP", "board/PARMS.ZQ", "board/WP/1A.WP"})
    ASSERT_EQ(::chown(dir.file(own).c_str(), nobody->pw_uid, nobody->pw_gid), 0) << own;
  ASSERT_EQ(::chmod(dir.file("board/WP/1B.WP").c_str(), 0600), 0);
  startAndContinue();
  ASSERT_EQ(exitStatus(), 1) << "the error handler ends the run with status 1";
  const PaneScreen end = tmux->capture();
  EXPECT_EQ(end.row(12), std::string(11, ' ') + "Execution Error # 70  Permission denied") << end.dump();
  EXPECT_EQ(readFile(dir.file("board/WP/1A.WP")), "C~K1A Q~A \r\n");
  EXPECT_EQ(readFile(dir.file("board/WP/1B.WP")), "C~K1B Q~B \r\nC~K1B Q~A \r\n");
  struct stat dupes{};
  ASSERT_EQ(::stat(dir.file("board/WPDUPE.DAT").c_str(), &dupes), 0);
  EXPECT_EQ(dupes.st_uid, nobody->pw_uid);
}

}  // namespace
}  // namespace wp
