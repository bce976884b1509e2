// The terminal layer on a real terminal: the probe program (see
// terminal_probe.cpp) in tmux at 80x25.

#include <signal.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "tests/e2e/tmux_session.h"

namespace wp {
namespace {

class Probe : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!TmuxSession::available()) GTEST_SKIP() << "tmux is not installed";
  }

  // Runs the probe in a pane, between two `stty -g` taken in the pane.
  void start(const std::string& locale = "C.UTF-8", int cols = 80, int rows = 25) {
    startShell("LC_ALL= LC_CTYPE= LANG=" + locale + " " + shellQuote(TERMINAL_PROBE) +
                   "; echo $? > status.txt",
               cols, rows);
  }

  // Runs `shell` (which leaves the probe's exit status in status.txt) in a
  // fresh directory, between two `stty -g` taken in the pane.
  void startShell(const std::string& shell, int cols = 80, int rows = 25) {
    tmux.reset();
    run = "run" + std::to_string(++runs);
    dir.mkdir(run);
    const std::string cmd =
        "stty -g > before.txt; " + shell + "; stty -g > after.txt; printf EXITED; exec sleep 600";
    tmux = std::make_unique<TmuxSession>(dir.file(run), cmd, cols, rows);
  }

  PaneScreen ready() {
    PaneScreen s = tmux->waitForText("PROBE READY");
    EXPECT_TRUE(s.has(1, 10, "PROBE READY")) << s.dump();
    return s;
  }

  // Presses a key and waits until the probe lists `code` last on row 3.
  void press(const std::string& key, int code, bool literal = false) {
    literal ? tmux->type(key) : tmux->key(key);
    std::string want = " " + std::to_string(code);
    SCOPED_TRACE("after " + key);
    tmux->waitFor([&](const PaneScreen& p) {
      std::string r = p.row(3);
      return r.size() >= want.size() && r.compare(r.size() - want.size(), want.size(), want) == 0;
    });
  }

  // The probe's exit status, and that the terminal settings are back.
  int exitStatus() {
    if (!waitForFile(file("status.txt")) || !waitForFile(file("after.txt"))) {
      ADD_FAILURE() << "the probe did not end:\n" << tmux->capture().dump();
      return -1;
    }
    EXPECT_EQ(readFile(file("after.txt")), readFile(file("before.txt")))
        << "terminal settings not restored";
    return std::stoi(readFile(file("status.txt")));
  }

  std::string file(const std::string& name) const { return dir.file(run + "/" + name); }

  TempDir dir;
  std::string run;
  int runs = 0;
  std::unique_ptr<TmuxSession> tmux;
};

TEST_F(Probe, DrawsTextsAndBoxWhereTheModelHasThemInYellowOnLightBlue) {
  start();
  PaneScreen s = ready();
  EXPECT_EQ(s.rows(), 25);
  EXPECT_TRUE(s.has(16, 3, "╔═══")) << s.dump();
  EXPECT_TRUE(s.has(16, 74, "═══╗"));
  EXPECT_TRUE(s.has(17, 3, "║"));
  EXPECT_TRUE(s.has(17, 77, "║"));
  EXPECT_TRUE(s.has(18, 3, "╚═"));
  EXPECT_TRUE(s.has(18, 76, "═╝"));
  EXPECT_TRUE(s.has(17, 30, "Probe of the terminal"));
  EXPECT_TRUE(s.has(25, 12, "<S>croll <P>ause"));
  for (auto [r, c] : {std::pair{1, 10}, {17, 30}, {16, 3}, {25, 12}}) {
    EXPECT_EQ(s.at(r, c).fg, 14) << r << "," << c;
    EXPECT_EQ(s.at(r, c).bg, 9) << r << "," << c;
  }
  for (auto [r, c] : {std::pair{10, 40}, {25, 1}, {25, 80}, {1, 1}})
    EXPECT_EQ(s.at(r, c).bg, 9) << "blank at " << r << "," << c;
}

TEST_F(Probe, EachKeyArrivesAsOneKey) {
  start();
  ready();
  press("a", 'a');
  press("Up", 256);
  press("F1", 256);
  press("F12", 256);
  press("PageDown", 256);
  press("Escape", 27);
  press("BSpace", 8);
  press("Enter", 13);
  press("C-j", 13);
  press("é", 130, true);
  tmux->key("Q");
  EXPECT_EQ(exitStatus(), 0);
}

TEST_F(Probe, ScrollingKeepsThePromptRow) {
  start();
  ready();
  tmux->key("S");
  PaneScreen s = tmux->waitFor([](const PaneScreen& p) { return p.row(23) == "LINE 40"; });
  for (int r = 1; r <= 23; ++r) {
    char want[16];
    std::snprintf(want, sizeof want, "LINE %02d", r + 17);
    EXPECT_TRUE(s.has(r, 1, want)) << s.dump();
  }
  // Lines 16 to 18 were written over the box; what the box left beside them
  // scrolled up with them, exactly as in the model.
  EXPECT_TRUE(s.has(1, 8, "═══")) << s.dump();
  EXPECT_TRUE(s.has(1, 77, "╝"));
  EXPECT_EQ(s.row(4), "LINE 21");
  EXPECT_EQ(s.row(24), "");
  EXPECT_TRUE(s.has(25, 12, "<S>croll <P>ause")) << s.dump();
  EXPECT_EQ(s.at(23, 1).fg, 14);
  EXPECT_EQ(s.at(23, 1).bg, 9);
  // (The colour of the blank rows a scroll brings in is the terminal's back
  // colour erase; tmux's capture does not report it.)
}

TEST_F(Probe, QuitLeavesTheScreenReadableAndTheSettingsRestored) {
  start();
  ready();
  tmux->key("Q");
  EXPECT_EQ(exitStatus(), 0);
  // Drawn on the normal screen: the probe's last frame stays, moved up one
  // row so that the shell's next line comes below the prompt row.
  PaneScreen s = tmux->waitForText("EXITED");
  EXPECT_TRUE(s.has(16, 30, "Probe of the terminal")) << s.dump();
  EXPECT_TRUE(s.has(23, 1, "BYE"));
  EXPECT_TRUE(s.has(24, 12, "<S>croll"));
  EXPECT_TRUE(s.has(25, 1, "EXITED"));
  EXPECT_EQ(s.at(24, 12).bg, 9);
  EXPECT_EQ(s.at(25, 1).bg, -1) << "colours not reset";
}

TEST_F(Probe, SignalsRestoreTheTerminal) {
  start();
  ready();
  tmux->key("C-c");
  EXPECT_EQ(exitStatus(), 128 + SIGINT);
  EXPECT_EQ(tmux->waitForText("EXITED").at(25, 1).bg, -1);

  for (int sig : {SIGTERM, SIGHUP}) {
    start();
    ready();
    ASSERT_TRUE(waitForFile(file("probe.pid")));
    ::kill(std::stoi(readFile(file("probe.pid"))), sig);
    EXPECT_EQ(exitStatus(), 128 + sig) << "signal " << sig;
  }
}

// A program started in the background by a script that has ended: its
// process group is orphaned, and the terminal refuses it any change of its
// settings. The probe says so and ends, and the terminal is as it was.
TEST_F(Probe, RawModeRefusedIsReportedAndTheTerminalLeftAsItWas) {
  // The inner shell, with job control, starts the probe in a process group
  // of its own once the inner shell itself has gone; the pane's shell waits
  // for the probe's status.
  startShell("sh -c 'set -m; (while kill -0 $$ 2>/dev/null; do sleep 0.02; done; \"$0\"; "
             "echo $? > status.txt) &' " +
             shellQuote(TERMINAL_PROBE) + "; while [ ! -s status.txt ]; do sleep 0.05; done");
  const PaneScreen s = tmux->waitForText("EXITED");
  EXPECT_NE(s.find("Cannot put the terminal in raw mode: Input/output error").first, 0) << s.dump();
  EXPECT_EQ(s.find("PROBE READY").first, 0) << "nothing drawn:\n" << s.dump();
  EXPECT_EQ(exitStatus(), 1);
}

TEST_F(Probe, ExceptionsRestoreTheTerminal) {
  start();
  ready();
  tmux->key("X");  // caught in main, after the platform is gone
  EXPECT_EQ(exitStatus(), 3);
  start();
  ready();
  tmux->key("U");  // never caught: std::terminate, then abort
  EXPECT_EQ(exitStatus(), 128 + SIGABRT);
}

TEST_F(Probe, PauseEndsEarlyOnAKeyThatStaysWaiting) {
  start();
  ready();
  tmux->key("P");
  tmux->waitForText("PAUSING");
  tmux->key("k");
  // The pause is 30 seconds; the wait here gives up before it runs out.
  PaneScreen s = tmux->waitForText("PAUSE OVER", 20000);
  EXPECT_TRUE(s.has(4, 1, "PAUSE OVER, KEY WAITING")) << s.dump();
  tmux->waitFor([](const PaneScreen& p) { return p.row(3) == "KEYS: 80 107"; });
}

TEST_F(Probe, ReadLineEchoesAndBackspaceTakesBack) {
  start();
  ready();
  tmux->key("L");
  tmux->waitForText("TYPE:");
  tmux->type("ab");
  tmux->key("BSpace");
  tmux->type("c");
  tmux->key("Up");  // means nothing: ignored
  tmux->waitFor([](const PaneScreen& p) { return p.row(5) == "TYPE:ac"; });
  tmux->key("Enter");
  const PaneScreen s = tmux->waitForText("LINE:");
  EXPECT_EQ(s.row(5), "LINE:ac");
}

TEST_F(Probe, ToneOffAVirtualConsoleIsSilentAndImmediate) {
  start();
  ready();
  tmux->key("T");  // a 10-second tone
  PaneScreen s = tmux->waitForText("TONE MS");
  std::string row = s.row(6);
  ASSERT_EQ(row.rfind("TONE MS ", 0), 0u) << s.dump();
  EXPECT_LT(std::stoi(row.substr(8)), 9000);  // a tone played would take 10 s
}

TEST_F(Probe, SmallTerminalGetsAMessageUntilItIsLargeEnough) {
  start("C.UTF-8", 80, 24);
  PaneScreen s = tmux->waitForText("80 columns by 25 rows");
  EXPECT_NE(s.find("this one has 80 columns and 24 rows").first, 0) << s.dump();
  tmux->key("z");  // typed blind: dropped
  tmux->resize(80, 25);
  s = ready();
  EXPECT_TRUE(s.has(16, 3, "╔═══")) << s.dump();
  EXPECT_EQ(s.at(10, 40).bg, 9);
  tmux->key("Q");
  EXPECT_EQ(exitStatus(), 0);
  s = tmux->waitForText("EXITED");
  auto [keysRow, keysCol] = s.find("KEYS:");
  EXPECT_EQ(s.row(keysRow), "KEYS: 81") << s.dump();
}

TEST_F(Probe, AsciiStandInsOutsideAUtf8Locale) {
  start("C");
  PaneScreen s = ready();
  EXPECT_TRUE(s.has(16, 3, "+===")) << s.dump();
  EXPECT_TRUE(s.has(17, 3, "|"));
  EXPECT_TRUE(s.has(18, 76, "=+"));
}

// TERM decides: a terminal that cannot place the cursor, or none named,
// gets one clear line instead of escape codes, and status 1; a VT100 (no
// colours) gets the screens in its plain attributes.
TEST_F(Probe, TheTerminalsEntryDecidesWhatIsSent) {
  const std::pair<const char*, const char*> refused[] = {
      {"TERM=dumb", "TERM=dumb: this terminal cannot place the cursor, which the screens need."},
      {"env -u TERM", "TERM is not set, so what the terminal can do is unknown."},
  };
  for (const auto& [how, message] : refused) {
    SCOPED_TRACE(how);
    startShell(std::string(how) + " LC_ALL= LC_CTYPE= LANG=C.UTF-8 " + shellQuote(TERMINAL_PROBE) +
               "; echo $? > status.txt");
    EXPECT_EQ(exitStatus(), 1);
    const PaneScreen s = tmux->waitForText("EXITED");
    EXPECT_EQ(s.row(1), message) << s.dump();
    EXPECT_EQ(s.row(2).rfind("EXITED", 0), 0u) << "nothing else was sent:\n" << s.dump();
  }
  startShell("TERM=vt100 LC_ALL= LC_CTYPE= LANG=C.UTF-8 " + shellQuote(TERMINAL_PROBE) + "; echo $? > status.txt");
  PaneScreen s = ready();
  EXPECT_TRUE(s.has(16, 3, "╔═══")) << s.dump();
  EXPECT_TRUE(s.has(17, 30, "Probe of the terminal"));
  EXPECT_TRUE(s.has(25, 12, "<S>croll <P>ause"));
  EXPECT_NE(s.at(17, 30).fg, 14) << "no colour";
  EXPECT_NE(s.at(10, 40).bg, 9) << "no colour";
  tmux->key("Q");
  EXPECT_EQ(exitStatus(), 0);
}

}  // namespace
}  // namespace wp
