// A terminal made smaller than 80x25 while varnel runs: a clear message
// instead of a garbled screen, keys typed meanwhile do nothing, and the
// screen comes back whole, cell for cell, once the terminal is large enough.

#include "tests/e2e/varnel_pane.h"

namespace wp {
namespace {

using Resize = VarnelPane;

TEST_F(Resize, BelowEightyByTwentyFiveAMessageThenTheScreenRedrawn) {
  const PaneScreen menu = start();
  const struct {
    int cols, rows;
  } small[] = {{60, 20}, {79, 25}, {80, 24}, {79, 80}};
  for (const auto& s : small) {
    SCOPED_TRACE(std::to_string(s.cols) + "x" + std::to_string(s.rows));
    tmux->resize(s.cols, s.rows);
    const std::string size =
        "this one has " + std::to_string(s.cols) + " columns and " + std::to_string(s.rows) + " rows.";
    const PaneScreen shown = tmux->waitForText(size);
    EXPECT_TRUE(shown.has(1, 1, "This program needs a terminal of 80 columns by 25 rows;")) << shown.dump();
    EXPECT_TRUE(shown.has(2, 1, size)) << shown.dump();
  }
  // A key typed while nothing can be seen answers nothing ("L" would list).
  tmux->key("L");
  tmux->resize(80, 25);
  {
    SCOPED_TRACE("the screen before, to be redrawn cell for cell:\n" + menu.dump());
    tmux->waitFor([&](const PaneScreen& p) { return sameCells(p, menu); });
  }
  quitAndExpectRestored();
}

}  // namespace
}  // namespace wp
