// The demo command with its callbook: run-demo.sh in tmux at 80x25 starts
// callbookd on the demo callbook (a weekly and a daily archive), the editor
// fills a new US callsign's name, zip and location from it (a licence in
// force, one granted by the daily archive), leaves them blank for a licence
// the daily archive cancelled, and the service is stopped (its socket
// removed) when the editor ends.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/e2e/tmux_session.h"

namespace wp {
namespace {

namespace fs = std::filesystem;

TEST(DemoCallbook, AddingAUsCallsignFillsItFromTheDemoCallbook) {
  if (!TmuxSession::available()) GTEST_SKIP() << "tmux is not installed";
  // A build directory of the test's own, so that the demo's working copy
  // and runtime directory never touch the real build's.
  TempDir build;
  build.mkdir("bin");
  fs::create_symlink(VARNEL, build.file("bin/varnel"));
  fs::create_symlink(CALLBOOKD, build.file("bin/callbookd"));
  const std::string socket = build.file("demo-run/int2f/CB.sock");

  TmuxSession tmux(build.path(), "sh " + shellQuote(RUN_DEMO) + " " + shellQuote(build.path()) +
                                     "; echo $? > status.txt; printf ENDED; exec sleep 600");
  tmux.waitForText("Main menu selections");
  EXPECT_TRUE(fs::is_socket(socket));
  tmux.type("A");
  tmux.waitForText("Enter Callsign to ADD");
  tmux.type("k6add");
  tmux.key("Enter");
  const PaneScreen s = tmux.waitForText("7. Location   - TURLOCK CA");
  EXPECT_NE(s.find("1. Callsign   - K6ADD").first, 0) << s.dump();
  EXPECT_NE(s.find("5. Name       - MAXIMILIANU").first, 0) << s.dump();  // cut to 11
  EXPECT_NE(s.find("6. Zipcode    - 95380").first, 0) << s.dump();       // of nine digits

  tmux.type("Q");
  tmux.waitForText("Main menu selections");

  struct Case {
    const char* callsign;
    const char* name;  // the name row as shown
    const char* location;
  };
  for (const Case& c : {Case{"kn6day", "5. Name       - IDA", "7. Location   - RIPON CA"},
                        Case{"km6bye", "5. Name       -", "7. Location   -"},
                        Case{"k6old", "5. Name       -", "7. Location   -"}}) {
    SCOPED_TRACE(c.callsign);
    tmux.type("A");
    tmux.waitForText("Enter Callsign to ADD");
    tmux.type(c.callsign);
    tmux.key("Enter");
    const PaneScreen r = tmux.waitForText("<A>nother <E>dit <C>allbook");
    const auto [row, col] = r.find("5. Name");
    ASSERT_NE(row, 0) << r.dump();
    EXPECT_EQ(r.row(row), c.name) << r.dump();
    EXPECT_EQ(r.row(row + 2), c.location) << r.dump();
    tmux.type("Q");
    tmux.waitForText("Main menu selections");
  }
  tmux.type("Q");
  tmux.waitForText("ENDED");
  ASSERT_TRUE(waitForFile(build.file("status.txt")));
  EXPECT_EQ(readFile(build.file("status.txt")), "0\n");
  EXPECT_FALSE(fs::exists(socket));
}

}  // namespace
}  // namespace wp
