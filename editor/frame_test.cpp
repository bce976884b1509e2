// Scripted sessions of the editor's frame: start-up, the main menu and its
// dispatcher, and the general error handler.

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

#include "testing/fault_plan.h"
#include "common/parms.h"
#include "editor/box.h"
#include "testing/test_board.h"
#include "platform/centred_text.h"

namespace wp {
namespace {

const std::string kMenuLine = "<E>dit  <F>ind  <L>ist  <A>dd  <C>heck <C>hange <Q>uit ";

void expectMainMenu(TestBoard& b, bool small) {
  EXPECT_EQ(b.at(1, 10, 33), "Varnel V2.13A: White Pages editor");
  EXPECT_EQ(b.row(1), std::string(9, ' ') + "Varnel V2.13A: White Pages editor");
  EXPECT_EQ(b.row(2), std::string(24, ' ') + "Working with WP/");
  if (small) {
    EXPECT_EQ(b.row(8), std::string(12, ' ') + " Your system is set up with the SMALL capacity format");
  } else {
    EXPECT_EQ(b.row(8),
              std::string(9, ' ') + " Your system is set up with the MASTER/LARGE capacity format");
  }
  // The title box: double-line frame over columns 3..77, title centred.
  const std::string top = b.screen().rowText(16);
  EXPECT_EQ(top.substr(0, 2), "  ");
  EXPECT_EQ(top.substr(2, 75), "\xC9" + std::string(73, '\xCD') + "\xBB");
  EXPECT_EQ(b.at(17, 3, 1), "\xBA");
  EXPECT_EQ(b.at(17, 77, 1), "\xBA");
  EXPECT_EQ(b.at(17, 30, 20), "Main menu selections");
  EXPECT_EQ(b.at(18, 3, 75), "\xC8" + std::string(73, '\xCD') + "\xBC");
  EXPECT_EQ(b.row(25), std::string(11, ' ') + "<E>dit  <F>ind  <L>ist  <A>dd  <C>heck <C>hange <Q>uit");
  EXPECT_EQ(b.at(25, 12, 55), kMenuLine);
  // Nothing else on the screen.
  for (int r : {3, 4, 5, 6, 7, 9, 10, 11, 12, 13, 14, 15, 19, 20, 21, 22, 23, 24})
    EXPECT_EQ(b.row(r), "") << "row " << r;
  // Waiting for the key right after the menu line, in the editor's colours.
  EXPECT_EQ(b.screen().row(), 25);
  EXPECT_EQ(b.screen().col(), 67);
  EXPECT_EQ(b.screen().cell(25, 12).fg, 14);
  EXPECT_EQ(b.screen().cell(25, 12).bg, 9);
  EXPECT_EQ(b.screen().cell(10, 40).bg, 9);
}

class MainMenuLayout : public ::testing::TestWithParam<bool> {};

TEST_P(MainMenuLayout, EveryTextAtItsPlace) {
  BoardSettings s;
  s.small = GetParam();
  TestBoard b(s);
  EXPECT_EQ(b.run(), 0);
  EXPECT_TRUE(b.pf.scriptRanOut());
  expectMainMenu(b, s.small);
  EXPECT_TRUE(b.pf.tones().empty());
}

INSTANTIATE_TEST_SUITE_P(BothFormats, MainMenuLayout, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Small" : "MasterLarge"; });

TEST(MainMenu, KeysThatMeanNothingDrawTheMenuAgain) {
  TestBoard b;
  // A cursor key, a digit, Enter, a blank, a letter that is not on the menu:
  // each is read at the menu and leads back to it.
  b.pf.key(kKeyNothing).keys("7").key(kKeyEnter).keys(" x");
  EXPECT_EQ(b.run(), 0);
  EXPECT_TRUE(b.pf.scriptRanOut());
  EXPECT_EQ(b.pf.keysLeft(), 0u);
  expectMainMenu(b, false);
  EXPECT_TRUE(b.pf.tones().empty());
}

TEST(MainMenu, QuitClearsTheScreenAndLeavesTheCursorAtRow25) {
  for (const char* key : {"Q", "q"}) {
    TestBoard b;
    b.pf.keys(key);
    EXPECT_EQ(b.run(), 0);
    EXPECT_FALSE(b.pf.scriptRanOut()) << key;
    EXPECT_TRUE(b.screenBlank()) << key;
    EXPECT_EQ(b.screen().row(), 25);
    EXPECT_EQ(b.screen().col(), 1);
    EXPECT_EQ(b.screen().cell(1, 1).bg, 9);
    EXPECT_EQ(b.screen().cell(25, 80).fg, 14);
  }
}

TEST(MainMenu, LetterKeysInEitherCaseReachTheirPrompts) {
  struct Case {
    const char* key;
    const char* title;
  };
  const Case cases[] = {
      {"E", "Enter Callsign to Find, Edit or   <Q>uit "},
      {"e", "Enter Callsign to Find, Edit or   <Q>uit "},
      {"F", "Enter Callsign to Find, Edit or   <Q>uit "},
      {"f", "Enter Callsign to Find, Edit or   <Q>uit "},
      {"A", "Enter Callsign to ADD or <Q>uit "},
      {"a", "Enter Callsign to ADD or <Q>uit "},
  };
  for (const Case& c : cases) {
    TestBoard b;
    b.pf.keys(c.key);
    b.run();
    const std::string title = c.title;
    EXPECT_EQ(b.at(17, centreColumn(static_cast<int>(title.size())), title.size()), title)
        << c.key;
    // The banner stays above the prompt: the prompts do not clear the screen.
    EXPECT_EQ(b.at(1, 10, 6), "Varnel") << c.key;
  }
}

TEST(StartUp, OldFindNotIsRemoved) {
  TestBoard b;
  b.dir.write("FIND.NOT", "C~N0CALL \r  \r\n");
  b.run();
  EXPECT_TRUE(b.pf.scriptRanOut());
  EXPECT_FALSE(b.dir.exists("FIND.NOT"));
}

TEST(StartUp, MissingParmsEndsWithCantFind) {
  TestBoard b;
  std::filesystem::remove(b.dir.file("PARMS.ZQ"));
  // Whatever was on the screen stays, and scrolls with the report.
  b.screen().locate(5, 1);
  b.screen().write("left by the shell");
  EXPECT_EQ(b.run(), 1);
  EXPECT_EQ(b.row(3), "left by the shell");
  EXPECT_EQ(b.row(22), "Cant find PARMS.ZQ");
  EXPECT_EQ(b.row(23), "");
  EXPECT_EQ(b.row(24), "");
  EXPECT_EQ(b.screen().row(), 25);
  EXPECT_EQ(b.screen().col(), 1);
  EXPECT_EQ(b.pf.tones(), (std::vector<ToneEvent>{{0, 0}}));
  EXPECT_EQ(b.pf.keysLeft(), 0u);
  EXPECT_FALSE(b.pf.scriptRanOut());
}

TEST(ErrorHandler, DiskFullIsReportedByNumber) {
  TestBoard b;
  // The first file step after PARMS.ZQ is read (creating FIND.NOT) fails.
  FaultPlan probeSteps;
  Files probe(b.dir.path(), &probeSteps);
  loadParms(probe);
  b.faults.failAt(probeSteps.steps() + 1, ENOSPC);
  b.screen().locate(10, 1);
  b.screen().write("left by the shell");
  EXPECT_EQ(b.run(), 1);
  EXPECT_EQ(b.row(9), "left by the shell");
  EXPECT_EQ(b.row(23), "");
  EXPECT_EQ(b.row(24), "*** Tesmar *** ERROR # > 61");
  EXPECT_EQ(b.screen().row(), 24);
  EXPECT_EQ(b.screen().col(), 28);
  EXPECT_EQ(b.pf.tones(), (std::vector<ToneEvent>{{0, 0}}));
  EXPECT_EQ(b.pf.keysLeft(), 0u);
}

TEST(ErrorHandler, TooLargeIsErrorFourteenWithItsText) {
  TestBoard b;
  // A sparse PARMS.ZQ larger than any file the editor holds in memory.
  std::filesystem::resize_file(b.dir.file("PARMS.ZQ"), (std::uintmax_t{1} << 30) + 1);
  EXPECT_EQ(b.run(), 1);
  EXPECT_EQ(b.row(23), "*** Tesmar *** ERROR # > 14Out of string space, filesize too large");
  EXPECT_EQ(b.row(22), "");
  EXPECT_EQ(b.row(24), "");
  EXPECT_EQ(b.screen().row(), 24);
  EXPECT_EQ(b.screen().col(), 1);
  EXPECT_EQ(b.pf.tones(), (std::vector<ToneEvent>{{0, 0}}));
}

TEST(Box, CornersOverTheLastLine) {
  ScreenModel screen;
  drawBox(screen, 2, 5, 4, 8);
  EXPECT_EQ(screen.rowText(2).substr(4, 4), "\xC9\xCD\xCD\xBB");
  EXPECT_EQ(screen.rowText(3).substr(4, 4), "\xBA  \xBA");
  EXPECT_EQ(screen.rowText(4).substr(4, 4), "\xC8\xCD\xCD\xBC");
  // The lines end under the corner: nothing beyond it.
  EXPECT_EQ(screen.rowText(2).substr(8, 1), " ");
}

}  // namespace
}  // namespace wp
