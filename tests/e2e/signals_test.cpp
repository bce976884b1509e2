// Signals while the programs work on the files: SIGTERM (a shutdown),
// SIGINT (Ctrl-C typed in the pane) and SIGHUP (the terminal goes away, as
// when an SSH session drops) during a sort of a whole set and during a
// maintenance pass. Whenever the signal lands, every file is whole, no
// record is lost, no temporary file is left behind, and the terminal's
// settings are restored:
//  - the sort: every White Pages file as it was or completely sorted,
//    WPDUPE.DAT whole lines of the duplicates taken out;
//  - the pass: every record in its White Pages file (as it was or as
//    repaired) or in VARNEL.REJ, every file a run of whole lines.

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "tests/e2e/tmux_session.h"
#include "testing/expect_no_record_lost.h"
#include "testing/parms_zq.h"

namespace wp {
namespace {

namespace fs = std::filesystem;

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
    copied = inodesIn(run);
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

  // The inode of every file in `dir`: a file the sorter rewrote (a new file
  // renamed over the old one) has another than its copy had.
  static std::map<std::string, ino_t> inodesIn(const std::string& dir) {
    std::map<std::string, ino_t> out;
    for (const auto& e : fs::directory_iterator(dir)) {
      struct stat st;
      if (::stat(e.path().c_str(), &st) == 0) out[e.path().filename().string()] = st.st_ino;
    }
    return out;
  }

  // How many files of the copy in `run` the sorter has rewritten so far.
  int rewrittenIn(const std::string& run) const {
    int n = 0;
    for (const auto& [name, ino] : copied) {
      struct stat st;
      n += ::stat((run + "/" + name).c_str(), &st) == 0 && st.st_ino != ino;
    }
    return n;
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
  std::map<std::string, ino_t> copied;  // of the run started last
  std::unique_ptr<TmuxSession> tmux;
};

TEST_F(SorterSignals, EveryFileStaysWholeWheneverTheSignalLands) {
  {
    const std::string run = start("clean");
    ASSERT_TRUE(waitForFile(dir.file("clean.status"), 120000)) << tmux->capture().dump();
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
    // The signal goes out once the sorter has rewritten this many of the
    // 260 files: early, halfway, late in the run.
    for (int at : {39, 130, 208}) {
      const std::string name = "run" + std::to_string(++n);
      SCOPED_TRACE(std::string(s.how) + " once " + std::to_string(at) + " files were sorted");
      const std::string run = start(name);
      const pid_t pid = pidOf(name);
      ASSERT_TRUE(waitUntil([&] { return rewrittenIn(run) >= at; }, 120000))
          << "the sort never got that far:\n" << tmux->capture().dump();
      if (s.sig == SIGTERM) {
        ::kill(pid, SIGTERM);
      } else if (s.sig == SIGINT) {
        tmux->key("C-c");
      } else {
        tmux.reset();  // the terminal goes away: SIGHUP to the program
      }
      ASSERT_TRUE(waitUntil([&] { return !alive(pid); }, 30000)) << "the program did not end";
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

// ---- A maintenance pass ------------------------------------------------------

// A SMALL set of 26 files; in each, a good record, one the pass rejects (no
// digit in the callsign: a rejection pauses the pass a second), and one it
// repairs from the lookup file.
std::map<std::string, std::string> passBoard() {
  std::map<std::string, std::string> files;
  files["PARMS.ZQ"] = parmsZq({.hierAddr = ".#NOCAL.CA.USA.NA", .lookupFile = "HLOOKUP.TXT"});
  files["HLOOKUP.TXT"] = "N0HUB    .#NOCAL.CA.USA.NA\r\n";
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    const std::string l(1, letter);
    files[std::string("WP/0") + letter + ".WP"] =
        "C~N0OK" + l + " Q~N0HUB.#NOCAL.CA.USA.NA O~910906 N~JOE Z~12345 L~TOWN \r\n"
        "C~NOBAD" + l + " Q~N0HUB.#NOCAL.CA.USA.NA O~910906 N~NODIGIT L~T \r\n"
        "C~K1REP" + l + " Q~N0HUB O~910906 N~ANN Z~1 L~T \r\n";
  }
  return files;
}

class PassSignals : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!TmuxSession::available()) GTEST_SKIP() << "tmux is not installed";
  }

  // Starts varnel on a fresh board in `name` and starts a check pass at A.
  void start(const std::string& name) {
    for (const auto& [file, text] : passBoard()) {
      const std::string path = dir.file(name + "/" + file);
      fs::create_directories(fs::path(path).parent_path());
      std::ofstream(path, std::ios::binary) << text;
    }
    const std::string cmd = "stty -g > ../" + name + ".before; LC_ALL= LC_CTYPE= LANG=C.UTF-8 sh -c 'echo $$ > ../" +
                            name + ".pid; exec \"$0\"' " + shellQuote(VARNEL) + "; echo $? > ../" + name +
                            ".status; stty -g > ../" + name + ".after; printf EXITED; exec sleep 600";
    tmux = std::make_unique<TmuxSession>(dir.file(name), cmd);
    tmux->waitForText("Main menu selections");
    tmux->key("C");
    tmux->waitForText("<Q>uit");
    tmux->key("B");
    tmux->waitFor([](const PaneScreen& p) { return p.find("Start").first != 0 || p.find("start").first != 0; });
    tmux->key("A");
  }

  // No record lost, every file whole; returns how many records were rejected.
  int expectNoRecordLost(const std::string& run) {
    const std::string rejects = fs::exists(run + "/VARNEL.REJ") ? readFile(run + "/VARNEL.REJ") : "";
    const std::vector<std::string> entries = linesWithEnds(rejects);
    for (const std::string& e : entries) EXPECT_TRUE(e.ends_with("\r\r\n")) << "VARNEL.REJ holds part of an entry: " << e;
    int rejected = 0;
    for (const auto& [file, text] : passBoard()) {
      if (file.rfind("WP/", 0) != 0) continue;
      const std::string now = fs::exists(run + "/" + file) ? readFile(run + "/" + file) : "";
      const std::vector<std::string> lines = linesWithEnds(now);
      for (const std::string& l : lines)
        EXPECT_TRUE(text.find(l) != std::string::npos || (l.rfind("C~K1REP", 0) == 0 && l.ends_with(" \r\n")))
            << file << " holds a line it never had: " << l;
      rejected += wp::expectNoRecordLost(file, text, now, rejects);
    }
    for (const auto& dirEntry : fs::recursive_directory_iterator(run))
      EXPECT_NE(dirEntry.path().filename().string()[0], '.') << "temporary file left: " << dirEntry.path();
    return rejected;
  }

  TempDir dir;
  std::unique_ptr<TmuxSession> tmux;
};

// How many entries VARNEL.REJ of `run` holds, whole ones only.
int rejectEntriesIn(const std::string& run) {
  const std::string path = run + "/VARNEL.REJ";
  if (!fs::exists(path)) return 0;
  const std::string text = readFile(path);
  int n = 0;
  for (std::size_t at = 0; (at = text.find("\r\r\n", at)) != std::string::npos; at += 3) ++n;
  return n;
}

// How many White Pages files of `run` hold their repaired record.
int repairedFilesIn(const std::string& run) {
  int n = 0;
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    const std::string path = run + "/WP/0" + letter + ".WP";
    const std::string repaired = std::string("C~K1REP") + letter + " Q~N0HUB.#NOCAL.CA.USA.NA ";
    n += fs::exists(path) && readFile(path).find(repaired) != std::string::npos;
  }
  return n;
}

TEST_F(PassSignals, NoRecordIsLostWheneverTheSignalLands) {
  const struct {
    int sig;
    const char* how;
  } signals[] = {{SIGTERM, "kill"}, {SIGINT, "C-c"}, {SIGHUP, "hangup"}};
  // The moments the signal goes out, taken from the pass's work on the
  // files: just after the second rejection reached VARNEL.REJ (the record
  // is about to leave its file), and just after the fourth file was
  // rewritten with its repaired record (the pass goes on to the next file).
  const struct {
    const char* what;
    std::function<bool(const std::string&)> reached;
  } moments[] = {
      {"the second rejection was logged", [](const std::string& run) { return rejectEntriesIn(run) >= 2; }},
      {"the fourth file was repaired", [](const std::string& run) { return repairedFilesIn(run) >= 4; }},
  };
  int n = 0, midway = 0;
  for (const auto& s : signals) {
    for (const auto& moment : moments) {
      const std::string name = "pass" + std::to_string(++n);
      SCOPED_TRACE(std::string(s.how) + " once " + moment.what);
      start(name);
      ASSERT_TRUE(waitForFile(dir.file(name + ".pid")));
      const pid_t pid = static_cast<pid_t>(std::stol(readFile(dir.file(name + ".pid"))));
      ASSERT_TRUE(waitUntil([&] { return moment.reached(dir.file(name)); }, 60000))
          << "the pass never got there:\n" << tmux->capture().dump();
      if (s.sig == SIGTERM) {
        ::kill(pid, SIGTERM);
      } else if (s.sig == SIGINT) {
        tmux->key("C-c");
      } else {
        tmux.reset();
      }
      ASSERT_TRUE(waitUntil([&] { return !alive(pid); }, 30000)) << "varnel did not end";
      if (tmux) {
        ASSERT_TRUE(waitForFile(dir.file(name + ".after"), 30000)) << tmux->capture().dump();
        EXPECT_EQ(readFile(dir.file(name + ".after")), readFile(dir.file(name + ".before")))
            << "terminal settings not restored";
        EXPECT_EQ(readFile(dir.file(name + ".status")), std::to_string(128 + s.sig) + "\n");
      }
      const int rejected = expectNoRecordLost(dir.file(name));
      if (rejected > 0 && rejected < 26) ++midway;
    }
  }
  EXPECT_GE(midway, 3) << "the signals fell inside the pass";
}

}  // namespace
}  // namespace wp
