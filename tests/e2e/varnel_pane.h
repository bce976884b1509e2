#pragma once
// End-to-end test support: varnel on a small board of its own in a tmux
// pane, between two `stty -g` taken in the pane so that a test can tell the
// terminal's settings were restored.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "testing/temp_dir.h"
#include "tests/e2e/tmux_session.h"
#include "testing/parms_zq.h"

namespace wp {

class VarnelPane : public ::testing::Test {
 protected:
  static constexpr const char* kMenuTitle = "Main menu selections";

  void SetUp() override {
    if (!TmuxSession::available()) GTEST_SKIP() << "tmux is not installed";
    dir.write("board/PARMS.ZQ", parmsZq({.fileType = 'L', .hierAddr = ".#NOCAL.CA.USA.NA"}));
    dir.write("board/WP/5L.WP", kRecords);
  }

  PaneScreen start(int cols = 80, int rows = 25) {
    const std::string cmd = "stty -g > ../before; LC_ALL= LC_CTYPE= LANG=C.UTF-8 " + shellQuote(VARNEL) +
                            "; echo $? > ../status; stty -g > ../after; printf EXITED; exec sleep 600";
    tmux = std::make_unique<TmuxSession>(dir.file("board"), cmd, cols, rows);
    return tmux->waitForText(kMenuTitle);
  }

  // Quits from the main menu; true when the program ended with status 0 and
  // the terminal's settings are as before.
  void quitAndExpectRestored() {
    tmux->waitForText(kMenuTitle);
    tmux->key("Q");
    ASSERT_TRUE(waitForFile(dir.file("after"), 30000)) << tmux->capture().dump();
    EXPECT_EQ(readFile(dir.file("status")), "0\n");
    EXPECT_EQ(readFile(dir.file("after")), readFile(dir.file("before"))) << "terminal settings not restored";
  }

  static constexpr const char* kRecords =
      "C~K9ALL N~ANN \r\nC~N0CALL Q~N0HUB.#NOCAL.CA.USA.NA O~910906 N~JOE L~SPRINGFIELD HILLS \r\n";

  TempDir dir;
  std::unique_ptr<TmuxSession> tmux;
};

// Two captures show the same cells: characters and colours.
inline bool sameCells(const PaneScreen& a, const PaneScreen& b) {
  if (a.rows() != b.rows()) return false;
  for (int r = 1; r <= a.rows(); ++r) {
    if (a.cells[r - 1].size() != b.cells[r - 1].size()) return false;
    for (std::size_t c = 0; c < a.cells[r - 1].size(); ++c) {
      const PaneCell& x = a.cells[r - 1][c];
      const PaneCell& y = b.cells[r - 1][c];
      if (x.ch != y.ch || x.fg != y.fg || x.bg != y.bg) return false;
    }
  }
  return true;
}

}  // namespace wp
