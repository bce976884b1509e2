// morvalin on a real terminal: tmux at 80x25, on a copy of the demo board.
// What the sorter leaves when it ends (its first screen, its summary) stays
// readable, since it draws on the terminal's normal screen.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "tests/e2e/tmux_session.h"

namespace wp {
namespace {

class Morvalin : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!TmuxSession::available()) GTEST_SKIP() << "tmux is not installed";
    dir.mkdir("board");
    std::filesystem::copy(DEMO_BOARD "/PARMS.ZQ", dir.file("board/PARMS.ZQ"));
    std::filesystem::copy(DEMO_BOARD "/Wp", dir.file("board/Wp"),
                          std::filesystem::copy_options::recursive);
    std::string cmd = "stty -g > ../before.txt; LC_ALL= LC_CTYPE= LANG=C.UTF-8 " +
                      shellQuote(MORVALIN) +
                      "; echo $? > ../status.txt; stty -g > ../after.txt; printf EXITED; exec sleep 600";
    tmux = std::make_unique<TmuxSession>(dir.file("board"), cmd);
  }

  void expectEndedRestored() {
    ASSERT_TRUE(waitForFile(dir.file("status.txt")) && waitForFile(dir.file("after.txt")))
        << tmux->capture().dump();
    EXPECT_EQ(readFile(dir.file("status.txt")), "0\n");
    EXPECT_EQ(readFile(dir.file("after.txt")), readFile(dir.file("before.txt")))
        << "terminal settings not restored";
  }

  TempDir dir;
  std::unique_ptr<TmuxSession> tmux;
};

TEST_F(Morvalin, FirstScreenStaysAfterQuitting) {
  PaneScreen s = tmux->waitForText("<Q>uit now <C>ontinue");
  EXPECT_TRUE(s.has(6, 15, "Morvalin V2.13A")) << s.dump();
  tmux->key("q");
  expectEndedRestored();
  s = tmux->waitForText("EXITED");
  EXPECT_TRUE(s.has(6, 15, "Morvalin V2.13A")) << s.dump();
  EXPECT_NE(s.find("Morvalin will Sort and remove Dupes from your Wpage database").first, 0);
}

TEST_F(Morvalin, SummaryStaysAfterTheRun) {
  tmux->waitForText("<Q>uit now <C>ontinue");
  tmux->key("C");
  expectEndedRestored();
  PaneScreen s = tmux->waitForText("EXITED");
  EXPECT_TRUE(s.has(12, 20, "Checked and sorted")) << s.dump();
  EXPECT_EQ(s.at(12, 20).fg, 14);
  EXPECT_EQ(s.at(12, 20).bg, 9);
}

}  // namespace
}  // namespace wp
