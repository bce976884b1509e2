// Signals while the programs work on the files: SIGTERM (a shutdown),
// SIGINT (Ctrl-C typed in the pane) and SIGHUP (the terminal goes away, as
// when an SSH session drops) during a sort of a whole set. Whenever the
// signal lands, every White Pages file is whole (as it was, or completely
// sorted), WPDUPE.DAT holds whole lines only, no temporary file is left
// behind, and the terminal's settings are restored.

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <thread>

#include "tests/e2e/tmux_session.h"

namespace wp {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// A MASTER/LARGE set of 260 files with duplicates and lines of other kinds,
// in the board directory itself (wpDir empty).
void makeBoard(const std::string& dir) {
  std::mt19937 rng(7);
  std::ofstream(dir + "/PARMS.ZQ") << ";WP_FILE_TYPE=L\r\nZQ_SIGN=N0HUB\r\n";
  const char* groups[] = {"0", "AB", "CDE", "FGH", "IJK", "LMN", "OPQ", "RST", "UVW", "XYZ"};
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    for (int g = 0; g <= 9; ++g) {
      std::string text;
      for (int i = 0; i < 120; ++i) {
        const char* gs = groups[g];
        const std::string call = "K" + std::to_string(rng() % 90 + 10) + gs[rng() % std::strlen(gs)] + letter;
        const std::string line = "C~" + call + " Q~N" + std::to_string(rng() % 9) + "HUB.#NOCAL.CA.USA.NA O~9" +
                                 std::to_string(rng() % 10) + "0101 N~NAME" + std::to_string(i) +
                                 " L~SOME TOWN FAR AWAY \r\n";
        text += line;
        if (rng() % 8 == 0) text += line;  // a duplicate
      }
      std::ofstream(dir + "/" + std::to_string(g) + letter + ".WP", std::ios::binary) << text;
    }
  }
}

std::map<std::string, std::string> filesIn(const std::string& dir) {
  std::map<std::string, std::string> out;
  for (const auto& e : fs::directory_iterator(dir))
    if (e.is_regular_file()) out[e.path().filename().string()] = readFile(e.path().string());
  return out;
}

bool alive(pid_t pid) { return ::kill(pid, 0) == 0; }

class SorterSignals : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!TmuxSession::available()) GTEST_SKIP() << "tmux is not installed";
    dir.mkdir("board");
    makeBoard(dir.file("board"));
    original = filesIn(dir.file("board"));
  }

  // Starts morvalin on a fresh copy of the board in `name`, between two
  // `stty -g` of the pane, and answers its first screen.
  std::string start(const std::string& name) {
    const std::string run = dir.file(name);
    fs::copy(dir.file("board"), run);
    const std::string cmd = "stty -g > ../" + name + ".before; sh -c 'echo $$ > ../" + name +
                            ".pid; exec \"$0\"' " + shellQuote(MORVALIN) + "; echo $? > ../" + name +
                            ".status; stty -g > ../" + name + ".after; printf EXITED; exec sleep 600";
    tmux = std::make_unique<TmuxSession>(run, cmd);
    tmux->waitForText("<C>ontinue");
    tmux->key("C");
    return run;
  }

  pid_t pidOf(const std::string& name) {
    EXPECT_TRUE(waitForFile(dir.file(name + ".pid")));
    return static_cast<pid_t>(std::stol(readFile(dir.file(name + ".pid"))));
  }

  // Every file whole; returns how many White Pages files were sorted.
  int expectWhole(const std::string& run) {
    const auto now = filesIn(run);
    int sorted = 0;
    for (const auto& [name, text] : original) {
      const auto it = now.find(name);
      if (it == now.end()) {
        ADD_FAILURE() << name << " is gone";
        continue;
      }
      if (it->second == clean.at(name)) {
        if (text != clean.at(name)) ++sorted;
      } else {
        EXPECT_EQ(it->second, text) << name << " is neither as it was nor sorted";
      }
    }
    const std::string dupes = now.count("WPDUPE.DAT") ? now.at("WPDUPE.DAT") : "";
    EXPECT_EQ(clean.at("WPDUPE.DAT").compare(0, dupes.size(), dupes), 0) << "WPDUPE.DAT holds other lines";
    EXPECT_TRUE(dupes.empty() || dupes.ends_with("\r\n")) << "WPDUPE.DAT ends in half a line";
    for (const auto& e : fs::directory_iterator(run))
      EXPECT_NE(e.path().filename().string()[0], '.') << "temporary file left: " << e.path();
    return sorted;
  }

  TempDir dir;
  std::map<std::string, std::string> original, clean;
  std::unique_ptr<TmuxSession> tmux;
  double cleanMs = 0;
};

TEST_F(SorterSignals, EveryFileStaysWholeWheneverTheSignalLands) {
  {
    const auto t0 = Clock::now();
    const std::string run = start("clean");
    ASSERT_TRUE(waitForFile(dir.file("clean.status"), 120000)) << tmux->capture().dump();
    cleanMs = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    ASSERT_EQ(readFile(dir.file("clean.status")), "0\n");
    clean = filesIn(run);
    ASSERT_TRUE(clean.count("WPDUPE.DAT"));
  }

  int interrupted = 0;
  const struct {
    int sig;
    const char* how;
  } signals[] = {{SIGTERM, "kill"}, {SIGINT, "C-c"}, {SIGHUP, "hangup"}};
  int n = 0;
  for (const auto& s : signals) {
    for (double at : {0.15, 0.5, 0.8}) {
      const std::string name = "run" + std::to_string(++n);
      SCOPED_TRACE(std::string(s.how) + " at " + std::to_string(at) + " of the clean run");
      start(name);
      const pid_t pid = pidOf(name);
      std::this_thread::sleep_for(std::chrono::milliseconds(static_cast<int>(cleanMs * at)));
      if (s.sig == SIGTERM) {
        ::kill(pid, SIGTERM);
      } else if (s.sig == SIGINT) {
        tmux->key("C-c");
      } else {
        tmux.reset();  // the terminal goes away: SIGHUP to the program
      }
      for (int i = 0; i < 1000 && alive(pid); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      ASSERT_FALSE(alive(pid)) << "the program did not end";
      if (tmux) {
        ASSERT_TRUE(waitForFile(dir.file(name + ".after"), 30000)) << tmux->capture().dump();
        EXPECT_EQ(readFile(dir.file(name + ".after")), readFile(dir.file(name + ".before")))
            << "terminal settings not restored";
        const std::string status = readFile(dir.file(name + ".status"));
        if (status != "0\n") {
          EXPECT_EQ(status, std::to_string(128 + s.sig) + "\n");
        }
      }
      const int sorted = expectWhole(dir.file(name));
      if (sorted > 0 && sorted < 260) ++interrupted;
    }
  }
  // The signals fell inside the run, not only before or after it.
  EXPECT_GE(interrupted, 3);
}

}  // namespace
}  // namespace wp
