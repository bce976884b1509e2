#include "testing/fault_plan.h"
#include "editor/browse.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "editor/main_menu.h"
#include "testing/test_board.h"
#include "testing/scripted_platform.h"
#include "testing/temp_dir.h"
#include "platform/centred_text.h"

namespace wp {
namespace {

// Keys typed at a prompt: taken by waitKey(), never seen by a poll between
// listed lines.
constexpr std::uint64_t kAtPrompt = std::numeric_limits<std::uint64_t>::max();

constexpr std::string_view kMenu = "<M>ore <A>ll <B>ack <L>ast letter <E>dit <S>tart over <Q>uit";
constexpr std::string_view kContinue = "Hit any key to continue <M>enu <Q>uit                 ";
constexpr std::string_view kReturnToMenu = "Hit any key to return to menu                         ";

// n record lines "C~<tag>NN N~OP " CR LF.
std::string records(const std::string& tag, int n) {
  std::string out;
  for (int i = 1; i <= n; ++i) out += "C~" + tag + std::to_string(100 + i).substr(1) + " N~OP \r\n";
  return out;
}
// How the i-th of those lines is listed from a file of group `group`.
std::string listed(char group, const std::string& tag, int i) {
  return std::string(1, group) + "C~" + tag + std::to_string(100 + i).substr(1) + " N~OP";
}

class BrowseTest : public ::testing::Test {
 protected:
  BrowseTest() : files(dir.path(), &faults) { dir.mkdir("WP"); }

  void session(bool small = false) {
    ed.reset();
    pf = std::make_unique<ScriptedPlatform>(files);
    ed = std::make_unique<EditorState>(*pf);
    ed->parms.wpDir = "WP/";
    ed->parms.wpFileType = small ? "S" : "L";
  }
  void answers(std::string_view keys) {
    for (char k : keys) pf->keyAfterLineEnds(static_cast<unsigned char>(k), kAtPrompt);
  }
  void wpFile(const std::string& name, const std::string& content) { dir.write("WP/" + name, content); }

  // The dispatcher's "L", then the listing; nothing when the script ran out
  // at a prompt.
  std::optional<Next> list() {
    ed->menuKey = 'L';
    EXPECT_EQ(dispatchMenuKey(*ed), Next::Listing);
    try {
      return startListing(*ed);
    } catch (const ProgramEnd&) {
      return std::nullopt;
    }
  }

  std::string row(int r) const { return pf->screen().rowTrimmed(r); }
  // Row 25 holds exactly this prompt, centred.
  void expectPrompt(std::string_view text) const {
    const int col = centreColumn(static_cast<int>(text.size()));
    std::string expected = std::string(static_cast<std::size_t>(col - 1), ' ') + std::string(text);
    expected.resize(ScreenModel::kCols, ' ');
    EXPECT_EQ(pf->screen().rowText(25), expected);
  }
  std::string totalPrompt(int n) const {
    return std::string(kReturnToMenu.substr(0, 40)) + " Total files  " + std::to_string(n);
  }
  std::set<std::string> wpDirContents() const {
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir.file("WP"))) names.insert(e.path().filename());
    return names;
  }

  TempDir dir;
  FaultPlan faults;
  Files files;
  std::unique_ptr<ScriptedPlatform> pf;
  std::unique_ptr<EditorState> ed;
};

TEST_F(BrowseTest, EmptySetEndsWithToneAndTotalZero) {
  session();
  EXPECT_EQ(list(), std::nullopt);
  for (int r = 1; r <= 24; ++r) EXPECT_EQ(row(r), "") << r;
  EXPECT_EQ(pf->tones(), (std::vector<ToneEvent>{{1000, 2}}));
  expectPrompt(totalPrompt(0));
  EXPECT_TRUE(wpDirContents().empty());  // browsing creates no file

  session();
  answers("x");
  EXPECT_EQ(list(), Next::MainMenu);
  EXPECT_FALSE(ed->listing.listingDone);
}

TEST_F(BrowseTest, EveryLineCarriesTheGroupCharacterOfItsFile) {
  wpFile("0A.WP", records("A", 2));
  wpFile("3A.WP", records("M", 1));
  wpFile("9A.WP", "C~N9ZA \nC~N9YA \n");  // LF line ends
  wpFile("0B.WP", records("B", 1));
  wpFile("5Z.WP", "C~K5NZ N~LAST");  // no line end at the end

  session(true);
  answers("x");
  EXPECT_EQ(list(), Next::MainMenu);
  EXPECT_EQ(row(1), listed('0', "A", 1));
  EXPECT_EQ(row(2), listed('0', "A", 2));
  EXPECT_EQ(row(3), listed('0', "B", 1));
  EXPECT_EQ(row(4), "");
  EXPECT_EQ(ed->listing.linesListed, 3);

  session(false);
  answers("x");
  EXPECT_EQ(list(), Next::MainMenu);
  EXPECT_EQ(row(1), listed('0', "A", 1));
  EXPECT_EQ(row(2), listed('0', "A", 2));
  EXPECT_EQ(row(3), listed('3', "M", 1));
  EXPECT_EQ(row(4), "9C~N9ZA");
  EXPECT_EQ(row(5), "9C~N9YA");
  EXPECT_EQ(row(6), listed('0', "B", 1));
  EXPECT_EQ(row(7), "5C~K5NZ N~LAST");
  EXPECT_EQ(row(8), "");
  EXPECT_EQ(ed->listing.linesListed, 7);
}

TEST_F(BrowseTest, ExactlyTwentyThreeLinesShowTheMenuAfterTheLast) {
  wpFile("0A.WP", records("A", 20));
  wpFile("4K.WP", records("K", 3));
  session();
  EXPECT_EQ(list(), std::nullopt);
  expectPrompt(kMenu);
  EXPECT_EQ(row(23), listed('4', "K", 3));
  EXPECT_TRUE(pf->tones().empty());

  session();
  answers("M");
  EXPECT_EQ(list(), std::nullopt);
  expectPrompt(totalPrompt(23));
  EXPECT_EQ(pf->tones(), (std::vector<ToneEvent>{{1000, 2}}));
}

TEST_F(BrowseTest, AllSwitchesPagingOffAndOnAgain) {
  wpFile("0A.WP", records("A", 60));
  session();
  answers("A");                  // at the menu after line 23: paging off
  pf->keyAfterLineEnds(' ', 30);  // pressed while line 30 is listed
  answers("Ma");                  // <M>enu at the pause prompt, then <A>ll again: paging on
  EXPECT_EQ(list(), std::nullopt);
  expectPrompt(kMenu);  // 23 lines after the second "A"
  EXPECT_EQ(ed->listing.linesListed, 53);
  EXPECT_FALSE(ed->listing.allMode);
  // The interrupted file went on with the line after the last one shown.
  for (int r = 1; r <= 23; ++r) EXPECT_EQ(row(r), listed('0', "A", 30 + r)) << r;
}

TEST_F(BrowseTest, BackAtAStartsAOver) {
  wpFile("0A.WP", records("A", 30));
  session();
  answers("B");
  EXPECT_EQ(list(), std::nullopt);
  expectPrompt(kMenu);
  EXPECT_EQ(ed->listing.linesListed, 46);
  EXPECT_EQ(ed->listing.jumpCount, 1);
  EXPECT_EQ(row(23), listed('0', "A", 23));
}

TEST_F(BrowseTest, JumpHidesTheTotalUntilStartOver) {
  wpFile("0A.WP", records("A", 23));
  wpFile("0B.WP", records("B", 5));
  wpFile("0C.WP", records("C", 23));
  session();
  answers("lc");  // <L>ast letter, a lower-case letter
  EXPECT_EQ(list(), std::nullopt);
  expectPrompt(kMenu);
  EXPECT_EQ(row(22), listed('0', "C", 22));
  EXPECT_EQ(row(23), listed('0', "C", 23));  // B was jumped over
  EXPECT_EQ(ed->listing.linesListed, 46);

  session();
  answers("lcM");
  EXPECT_EQ(list(), std::nullopt);
  expectPrompt(kReturnToMenu);  // no total after a jump

  session();
  answers("lcS");
  EXPECT_EQ(list(), Next::Dispatch);
  EXPECT_EQ(ed->menuKey, 'L');
  // Through the dispatcher the listing starts over at A with all counts
  // zero, and the total is back.
  answers("MM");
  EXPECT_EQ(list(), std::nullopt);
  expectPrompt(totalPrompt(51));
  EXPECT_EQ(ed->listing.jumpCount, 0);
}

TEST_F(BrowseTest, NonLetterAtLastLetterSoundsAndGoesOnInTheFile) {
  wpFile("0A.WP", records("A", 30));
  wpFile("0B.WP", records("B", 2));
  session();
  answers("L5");
  EXPECT_EQ(list(), std::nullopt);
  EXPECT_EQ(pf->tones(), (std::vector<ToneEvent>{{1000, 2}, {1000, 2}}));
  expectPrompt(kReturnToMenu);  // the "L" counts as a jump
  EXPECT_EQ(ed->listing.linesListed, 32);
  for (int r = 1; r <= 21; ++r) EXPECT_EQ(row(r), listed('0', "A", 9 + r)) << r;
  EXPECT_EQ(row(22), listed('0', "B", 1));
}

TEST_F(BrowseTest, KeyPressedAfterTheFifthLinePauses) {
  wpFile("0A.WP", records("A", 30));
  session();
  pf->keyAfterLineEnds('k', 5);
  EXPECT_EQ(list(), std::nullopt);
  expectPrompt(kContinue);
  EXPECT_EQ(ed->listing.linesListed, 5);
  EXPECT_EQ(row(6), "");

  // Any other key: on from where it stopped, paging still counting.
  session();
  pf->keyAfterLineEnds('k', 5);
  answers("x");
  EXPECT_EQ(list(), std::nullopt);
  expectPrompt(kMenu);
  EXPECT_EQ(ed->listing.linesListed, 23);
  EXPECT_EQ(row(5), listed('0', "A", 5));
  EXPECT_EQ(row(6), listed('0', "A", 6));

  // "Q" leaves to the main menu; "M" shows the listing menu.
  session();
  pf->keyAfterLineEnds('k', 5);
  answers("q");
  EXPECT_EQ(list(), Next::MainMenu);
  session();
  pf->keyAfterLineEnds('k', 5);
  answers("m");
  EXPECT_EQ(list(), std::nullopt);
  expectPrompt(kMenu);
}

TEST_F(BrowseTest, ListingMenuLeavesForEditOrMainMenu) {
  wpFile("0A.WP", records("A", 24));
  session();
  answers("?e");  // a key that means nothing shows the menu again
  EXPECT_EQ(list(), Next::FindPromptRead);
  EXPECT_EQ(ed->menuKey, 'E');
  expectPrompt("What call do you wish to edit");
  EXPECT_EQ(pf->screen().row(), 25);
  EXPECT_EQ(pf->screen().col(), 55);

  session();
  answers("Q");
  EXPECT_EQ(list(), Next::MainMenu);
  EXPECT_EQ(ed->listing.linesListed, 23);
}

TEST_F(BrowseTest, FileThatCannotBeReadIsSkippedSilently) {
  wpFile("0A.WP", records("A", 1));
  dir.mkdir("WP/0B.WP");  // opening a directory as a file fails
  wpFile("0C.WP", records("C", 1));
  session(true);
  answers("x");
  EXPECT_EQ(list(), Next::MainMenu);
  EXPECT_EQ(row(1), listed('0', "A", 1));
  EXPECT_EQ(row(2), listed('0', "C", 1));
  EXPECT_EQ(row(3), "");
  EXPECT_EQ(ed->listing.linesListed, 2);
  EXPECT_EQ(wpDirContents(), (std::set<std::string>{"0A.WP", "0B.WP", "0C.WP"}));
}

TEST_F(BrowseTest, AFailureAtAnyStepOfReadingSkipsToTheNextFile) {
  // 0A.WP: four short lines, a line across the end of the first piece read,
  // and one more; 0B.WP: one line.
  wpFile("0A.WP", records("A", 4) + std::string(33000, 'x') + "\r\n" + "C~A6 \r\n");
  wpFile("0B.WP", records("B", 1));
  session(true);
  const std::uint64_t before = faults.steps();
  EXPECT_EQ(list(), std::nullopt);
  EXPECT_EQ(ed->listing.linesListed, 7);
  const std::uint64_t steps = faults.steps() - before;

  std::set<int> totals;
  for (std::uint64_t k = 1; k <= steps; ++k) {
    SCOPED_TRACE("failing step " + std::to_string(k));
    session(true);
    faults.failAt(k, EIO);
    EXPECT_EQ(list(), std::nullopt);  // the listing always reaches its end ...
    faults.clearFault();
    EXPECT_TRUE(ed->listing.listingDone);
    EXPECT_EQ(pf->tones(), (std::vector<ToneEvent>{{1000, 2}}));
    totals.insert(ed->listing.linesListed);
  }
  // ... with 0A skipped whole (1), 0A cut after its fourth line when the
  // second piece cannot be read (5), 0B skipped (6), or nothing lost on
  // the way to files that do not exist (7).
  EXPECT_EQ(totals, (std::set<int>{1, 5, 6, 7}));
}

}  // namespace
}  // namespace wp

namespace wp {
namespace {

TEST(BrowseSession, StartOverGoesThroughTheDispatcher) {
  TestBoard board;
  board.dir.write("WP/0A.WP", records("A", 25));
  for (char k : std::string_view("LS")) board.pf.keyAfterLineEnds(static_cast<unsigned char>(k), kAtPrompt);
  EXPECT_EQ(board.run(), 0);  // the script ends at the listing menu
  EXPECT_TRUE(board.pf.scriptRanOut());
  // Cleared and listed again from A: the 23 lines stand from row 1.
  for (int r = 1; r <= 23; ++r) EXPECT_EQ(board.row(r), listed('0', "A", r)) << r;
  EXPECT_EQ(board.row(24), "");
  EXPECT_EQ(board.row(25), std::string(9, ' ') + std::string(kMenu));  // centred from column 10
}

TEST(BrowseSession, EditHandsATypedCallsignToTheFindPrompt) {
  const std::string record = "C~K1ABA Q~N0HUB.#NOCAL.CA.USA.NA N~ANN \r\n";
  for (bool enter : {false, true}) {
    SCOPED_TRACE(enter ? "Enter" : "still typing");
    TestBoard board;
    board.dir.write("WP/1A.WP", records("A", 23) + record);
    for (char k : std::string_view("LEk1aba")) board.pf.keyAfterLineEnds(static_cast<unsigned char>(k), kAtPrompt);
    if (enter) board.pf.keyAfterLineEnds(kKeyEnter, kAtPrompt);
    EXPECT_EQ(board.run(), 0);
    if (!enter) {
      // The callsign is typed right after the listing's own prompt.
      EXPECT_EQ(board.row(25), std::string(25, ' ') + "What call do you wish to edit? k1aba");
      EXPECT_EQ(board.at(25, 55, 2), "? ");
    } else {
      bool shown = false;
      for (int r = 1; r <= 24; ++r) shown = shown || board.row(r) == "1. Callsign   - K1ABA";
      EXPECT_TRUE(shown);
    }
  }
}

}  // namespace
}  // namespace wp
