// varnel on a real terminal: tmux at 80x25, on a copy of the demo board.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "tests/e2e/tmux_session.h"

namespace wp {
namespace {

class Varnel : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!TmuxSession::available()) GTEST_SKIP() << "tmux is not installed";
    dir.mkdir("board");
  }

  void copyDemoBoard() {
    std::filesystem::copy(DEMO_BOARD "/PARMS.ZQ", dir.file("board/PARMS.ZQ"));
    std::filesystem::copy(DEMO_BOARD "/Wp", dir.file("board/Wp"),
                          std::filesystem::copy_options::recursive);
  }

  // Runs varnel in the board directory, between two `stty -g` in the pane.
  void start() {
    std::string cmd = "stty -g > ../before.txt; LC_ALL= LC_CTYPE= LANG=C.UTF-8 " +
                      shellQuote(VARNEL) +
                      "; echo $? > ../status.txt; stty -g > ../after.txt; printf EXITED; exec sleep 600";
    tmux = std::make_unique<TmuxSession>(dir.file("board"), cmd);
  }

  int exitStatus() {
    if (!waitForFile(dir.file("status.txt")) || !waitForFile(dir.file("after.txt"))) {
      ADD_FAILURE() << "varnel did not end:\n" << tmux->capture().dump();
      return -1;
    }
    EXPECT_EQ(readFile(dir.file("after.txt")), readFile(dir.file("before.txt")))
        << "terminal settings not restored";
    return std::stoi(readFile(dir.file("status.txt")));
  }

  static constexpr const char* kMenuPrompt = "<E>dit  <F>ind  <L>ist  <A>dd  <C>heck <C>hange <Q>uit ";

  PaneScreen mainMenu() {
    return tmux->waitFor([](const PaneScreen& s) { return s.has(25, 12, kMenuPrompt); });
  }

  void expectMainMenu(const PaneScreen& s) {
    struct Text {
      int row, col;
      const char* text;
    };
    const Text texts[] = {
        {1, 10, "Varnel V2.13A: White Pages editor"},
        {2, 25, "Working with WP\\"},
        {8, 10, " Your system is set up with the MASTER/LARGE capacity format "},
        {16, 3, "╔═════"},
        {16, 72, "═════╗"},
        {17, 3, "║"},
        {17, 30, "Main menu selections"},
        {17, 77, "║"},
        {18, 3, "╚═════"},
        {18, 72, "═════╝"},
        {25, 12, kMenuPrompt},
    };
    for (const Text& t : texts) {
      EXPECT_TRUE(s.has(t.row, t.col, t.text)) << "\"" << t.text << "\" at " << t.row << "," << t.col
                                               << ":\n" << s.dump();
      // Yellow on light blue, over the whole text.
      for (int c = t.col; c < t.col + static_cast<int>(PaneScreen::utf8Length(t.text)); ++c) {
        if (s.at(t.row, c).ch == U' ') continue;
        EXPECT_EQ(s.at(t.row, c).fg, 14) << t.row << "," << c;
        EXPECT_EQ(s.at(t.row, c).bg, 9) << t.row << "," << c;
      }
    }
    // The rest is blank on light blue.
    for (int r : {3, 7, 9, 15, 19, 24}) EXPECT_EQ(s.row(r), "") << "row " << r << ":\n" << s.dump();
    for (auto [r, c] : {std::pair{3, 1}, {12, 40}, {17, 50}, {24, 79}, {25, 1}})
      EXPECT_EQ(s.at(r, c).bg, 9) << r << "," << c;
  }

  TempDir dir;
  std::unique_ptr<TmuxSession> tmux;
};

TEST_F(Varnel, MainMenuStandsWhereItBelongsAndQuitRestoresTheTerminal) {
  copyDemoBoard();
  start();
  PaneScreen s = mainMenu();
  expectMainMenu(s);

  // Cursor and function keys send escape sequences; each is one key that
  // means nothing, so the menu is drawn again and "E" then finds it. (ESC [ A
  // read as letters would have ended in the Add prompt at the "A".)
  tmux->key("Up");
  tmux->key("F1");
  tmux->key("x");
  tmux->key("E");
  s = tmux->waitForText("Enter Callsign to Find");
  EXPECT_EQ(s.find("ADD").first, 0) << s.dump();
  tmux->type("q");
  tmux->key("Enter");
  s = tmux->waitFor([](const PaneScreen& p) { return p.find("Main menu selections").first != 0; });
  expectMainMenu(s);

  tmux->key("q");
  EXPECT_EQ(exitStatus(), 0);
  s = tmux->waitForText("EXITED");
  // The screen is cleared in the editor's colours and the shell goes on at
  // row 25, column 1.
  for (int r = 1; r <= 24; ++r) EXPECT_EQ(s.row(r), "") << s.dump();
  EXPECT_TRUE(s.has(25, 1, "EXITED")) << s.dump();
  EXPECT_EQ(s.at(12, 40).bg, 9);
}

TEST_F(Varnel, MixedCasePathsOfTheDemoBoardAreFound) {
  copyDemoBoard();
  start();
  mainMenu();
  tmux->key("E");
  tmux->waitForText("Callsign");
  tmux->type("kb6aba");
  tmux->key("Enter");
  PaneScreen s = tmux->waitForText("ALICE");
  EXPECT_NE(s.find("N0HUB.#NOCAL.CA.USA.NA").first, 0) << s.dump();
  EXPECT_NE(s.find("MODESTO").first, 0) << s.dump();
}

TEST_F(Varnel, ADirectoryWithoutParmsIsReported) {
  start();
  // Written from row 24, column 1, then scrolled up by the two line ends.
  PaneScreen s = tmux->waitForText("Cant find PARMS.ZQ");
  EXPECT_TRUE(s.has(22, 1, "Cant find PARMS.ZQ")) << s.dump();
  EXPECT_NE(exitStatus(), 0);
  s = tmux->waitForText("EXITED");
  EXPECT_TRUE(s.has(22, 1, "Cant find PARMS.ZQ")) << s.dump();
  EXPECT_TRUE(s.has(25, 1, "EXITED")) << s.dump();
}

}  // namespace
}  // namespace wp
