// What an operator can type at varnel on a real terminal: letters beyond
// ASCII (code page 437 glyphs typed as UTF-8), bytes that are no UTF-8 at
// all, keys that mean nothing, and lines far longer than any field. None of
// it may end the program, garble the screen or touch a file it should not;
// text beyond ASCII is stored as its code page 437 bytes and shown again as
// typed.

#include <filesystem>

#include "tests/e2e/varnel_pane.h"

namespace wp {
namespace {

using TypedInput = VarnelPane;

TEST_F(TypedInput, HighBytesAndLongLinesKeepScreenAndFilesWhole) {
  const PaneScreen menu = start();

  // A record whose callsign and name hold letters beyond ASCII.
  tmux->key("A");
  tmux->waitForText("Enter");
  tmux->type("KÉ1A");
  tmux->key("Enter");
  tmux->waitForText("KÉ1A");
  tmux->key("5");
  tmux->waitForText("Enter new Name");
  tmux->type("JOSÉ░▒▓");
  tmux->key("Enter");
  tmux->waitForText("JOSÉ░▒▓");
  tmux->key("S");
  tmux->waitForText("Are you sure");
  tmux->key("S");
  tmux->waitForText(kMenuTitle);
  const std::string stored = readFile(dir.file("board/WP/0A.WP"));
  EXPECT_EQ(stored.rfind("C~K\x90" "1A Q~N0HUB", 0), 0u) << "the callsign as code page 437 bytes: " << stored;
  EXPECT_NE(stored.find("N~JOS\x90\xB0\xB1\xB2 "), std::string::npos) << stored;

  // Read back and shown as typed.
  tmux->key("E");
  tmux->waitForText("Enter");
  tmux->type("kÉ1a");
  tmux->key("Enter");
  const PaneScreen shown = tmux->waitForText("JOSÉ░▒▓");
  EXPECT_NE(shown.find("KÉ1A"), (std::pair<int, int>{0, 0})) << shown.dump();
  tmux->key("Q");
  tmux->waitForText(kMenuTitle);

  // A line of 600 bytes at the Find/Edit prompt: ASCII, glyphs, invalid
  // UTF-8, an escape sequence, controls. Only the first 255 bytes count.
  tmux->key("E");
  tmux->waitForText("Enter");
  for (int i = 0; i < 20; ++i) {
    tmux->type("W1AW░é");
    tmux->sendBytes("\xff\xfe\xc3\x28\xe2\x82\x1b[A\x01\x7f");
    tmux->type("ZZZZZZZZZZZZZZZZZ");
  }
  tmux->key("Enter");
  // Whatever the prompt made of that callsign, quitting gets back to a main
  // menu that is cell for cell the one of the start.
  const auto isMenu = [&](const PaneScreen& q) { return sameCells(q, menu); };
  for (int i = 0; i < 5 && !tmux->poll(isMenu, 0); ++i) {
    tmux->key("Q");
    tmux->key("Enter");
    tmux->poll(isMenu, 10000);
  }
  EXPECT_TRUE(tmux->poll(isMenu, 0)) << tmux->capture().dump();
  EXPECT_EQ(readFile(dir.file("board/WP/5L.WP")), kRecords);
  for (const auto& e : std::filesystem::directory_iterator(dir.file("board/WP")))
    EXPECT_NE(e.path().filename().string()[0], '.') << e.path();
  quitAndExpectRestored();
}

}  // namespace
}  // namespace wp
