#include "sorter/sorter.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "sorter/sorted_lines.h"
#include "testing/fault_plan.h"
#include "sorter/sorter_error.h"
#include "testing/sorter_test_support.h"

namespace wp {
namespace {

using sorter_test::blanks;
using sorter_test::Board;
using sorter_test::Session;

const std::string kSummaryRow = blanks(19) + "Checked and sorted ";

TEST(SorterFirstScreen, ShowsTheBannerAndThreeCentredLines) {
  Board board;
  Session s(board);
  s.platform.key('Q');
  EXPECT_EQ(s.run(), 0);
  const ScreenModel& screen = s.platform.screen();
  EXPECT_EQ(screen.rowTrimmed(6), blanks(14) + "Morvalin V2.13A");
  EXPECT_EQ(screen.rowTrimmed(15), blanks(9) + "Morvalin will Sort and remove Dupes from your Wpage database");
  EXPECT_EQ(screen.rowTrimmed(17),
            blanks(3) + "Parms.ZQ must be in the same directory you are running this program from");
  EXPECT_EQ(screen.rowTrimmed(19), blanks(7) + "You may interrupt the program at any time <Q>uit now <C>ontinue");
  EXPECT_EQ(screen.cell(1, 1).fg, 14);
  EXPECT_EQ(screen.cell(1, 1).bg, 9);
  EXPECT_EQ(screen.cell(19, 70).fg, 14);
  EXPECT_EQ(screen.row(), 19);
  EXPECT_EQ(screen.col(), 71) << "the cursor stays after the last text";
}

TEST(SorterFirstScreen, AnyKeyButCEndsWithTheScreenUnchangedAndNoFileTouched) {
  const std::string unsorted = "C~W1AW Q~B \r\nC~W1AW Q~A \r\n";
  for (int k : {int('Q'), int('q'), int('x'), int(' '), kKeyEnter, kKeyNothing}) {
    Board board;
    board.wp("0W.WP", unsorted);
    Session s(board);
    s.platform.key(k);
    EXPECT_EQ(s.run(), 0) << k;
    EXPECT_EQ(s.platform.screen().rowTrimmed(6), blanks(14) + "Morvalin V2.13A") << k;
    EXPECT_EQ(board.readWp("0W.WP"), unsorted) << k;
    EXPECT_FALSE(board.dir.exists("WPDUPE.DAT")) << k;
    EXPECT_FALSE(board.dir.exists("ERROR.LOG")) << k;
  }
  Board board;
  board.wp("0W.WP", unsorted);
  Session s(board);
  s.platform.key('c');  // read upper-cased
  EXPECT_EQ(s.run(), 0);
  EXPECT_EQ(board.readWp("0W.WP"), "C~W1AW Q~A \r\n");
}

TEST(SorterConfiguration, MissingParmsIsReportedAndNothingTouched) {
  Board board;
  board.dir.write("PARMS.ZQ", "");
  std::remove(board.dir.file("PARMS.ZQ").c_str());
  board.wp("0W.WP", "C~W1AW Q~B \r\nC~W1AW Q~A \r\n");
  Session s(board);
  s.platform.key('C');
  EXPECT_EQ(s.run(), kSorterErrorStatus) << "a failure, for a script or a timer";
  EXPECT_FALSE(board.dir.exists("ERROR.LOG")) << "no log entry, as ever";
  const ScreenModel& screen = s.platform.screen();
  EXPECT_EQ(screen.rowTrimmed(1), "Cant find PARMS.ZQ");
  for (int r = 2; r <= 25; ++r) EXPECT_EQ(screen.rowTrimmed(r), "") << r;
  EXPECT_EQ(screen.row(), 2);
  EXPECT_EQ(screen.col(), 1);
  EXPECT_EQ(board.readWp("0W.WP"), "C~W1AW Q~B \r\nC~W1AW Q~A \r\n");
  EXPECT_FALSE(board.dir.exists("ERROR.LOG"));
  EXPECT_FALSE(board.dir.exists("WPDUPE.DAT"));
  EXPECT_TRUE(s.platform.tones().empty());
}

// One file holding every kind of line, with every kind of line end.
TEST(SorterRun, SortsKeepsTheFirstOfEachKeyAndMovesTheRestToWpdupe) {
  Board board;
  board.wp("0L.WP",
           "C~N0CALL Q~N0HUB.#NOCAL.CA.USA.NA O~920101 \r\n"
           "C~W1AW Q~W1HUB.#NEENG.CT.USA.NA O~910101 \n"
           "C~K9NOQ O~910101 N~NOHOME \r\n"  // no home BBS: not a record here
           "C~N0CALL Q~N0HUB.#NOCAL.CA.USA.NA O~910101 \r"
           "\r\n"
           "C~N0CALLA Q~N0HUB.#NOCAL.CA.USA.NA O~910101 \r\n"
           "C~W1AW Q~K1XYZ.#NEENG.CT.USA.NA O~920101 \r\n"
           "JUNK LINE\r\n"
           "C~AB1CD Q~N0HUB.#NOCAL.CA.USA.NA N~ANN L~SPRINGFIELD HILLS ");  // no line end
  board.dir.write("WPDUPE.DAT", "C~OLD Q~FROM.LAST.RUN \r\n");
  Session s(board);
  s.platform.key('C');
  EXPECT_EQ(s.run(), 0);

  EXPECT_EQ(board.readWp("0L.WP"),
            "C~AB1CD Q~N0HUB.#NOCAL.CA.USA.NA N~ANN L~SPRINGFIELD HILLS \r\n"
            "C~N0CALL Q~N0HUB.#NOCAL.CA.USA.NA O~910101 \r\n"   // the earlier date sorts first
            "C~N0CALLA Q~N0HUB.#NOCAL.CA.USA.NA O~910101 \r\n"  // a longer callsign: no duplicate
            "C~W1AW Q~K1XYZ.#NEENG.CT.USA.NA O~920101 \r\n");   // the lower home BBS text
  // The duplicates and the lines without a key, in sorted order; the empty
  // line goes.
  EXPECT_EQ(board.dir.read("WPDUPE.DAT"),
            "C~OLD Q~FROM.LAST.RUN \r\n"
            "C~K9NOQ O~910101 N~NOHOME \r\n"
            "C~N0CALL Q~N0HUB.#NOCAL.CA.USA.NA O~920101 \r\n"
            "C~W1AW Q~W1HUB.#NEENG.CT.USA.NA O~910101 \r\n"
            "JUNK LINE\r\n");
  EXPECT_EQ(s.platform.tones(), (std::vector<ToneEvent>{{2000, 1}, {2000, 1}}));

  const ScreenModel& screen = s.platform.screen();
  EXPECT_EQ(screen.rowTrimmed(6), "");
  EXPECT_EQ(screen.rowTrimmed(12), kSummaryRow + " 4  files");
  EXPECT_EQ(screen.rowTrimmed(14), blanks(23) + "Found and deleted  2 duplicates");
  EXPECT_EQ(screen.rowTrimmed(15), blanks(10) + "Which will be found in the default directory as WPDUPE.DAT");
  EXPECT_EQ(screen.rowTrimmed(16), blanks(15) + "Moved  2 lines without a home BBS to WPDUPE.DAT");
  EXPECT_FALSE(board.dir.exists("SORT.WP")) << "0Z.WP does not exist";
  EXPECT_FALSE(board.dir.exists("ERROR.LOG"));
}

// An unattended run sorts as the screens do and draws and sounds nothing:
// its report is the one line through the platform.
TEST(SorterRun, AnUnattendedRunDrawsNothing) {
  Board board;
  board.wp("0D.WP", "C~K1D Q~B \r\nC~K1D Q~A \r\nC~K2D Q~A \r\n");
  Session s(board);
  EXPECT_EQ(runSorter(s.platform, SorterStart::Unattended), 0);
  EXPECT_EQ(board.readWp("0D.WP"), "C~K1D Q~A \r\nC~K2D Q~A \r\n");
  EXPECT_EQ(board.dir.read("WPDUPE.DAT"), "C~K1D Q~B \r\n");
  const ScreenModel& screen = s.platform.screen();
  for (int r = 1; r <= ScreenModel::kRows; ++r) EXPECT_EQ(screen.rowTrimmed(r), "") << r;
  EXPECT_EQ(screen.lineEnds(), 0u);
  EXPECT_TRUE(s.platform.tones().empty());
  EXPECT_EQ(s.platform.snapshots.size(), 26u) << "the keyboard is still looked at between files";
}

TEST(SorterRun, NothingKeptEmptiesTheFileAndShowsNoDuplicateLines) {
  const struct {
    const char* text;
    const char* moved;  // to WPDUPE.DAT
    const char* row16;
  } cases[] = {
      {"C~K9NOQ O~910101 \r\n\r\nJUNK\nC~N0CALL N~Q \n",
       "C~K9NOQ O~910101 \r\nC~N0CALL N~Q \r\nJUNK\r\n", "Moved  3 lines without a home BBS to WPDUPE.DAT"},
      {"\r\n\n\r", "", ""},  // empty lines only: created, nothing in it
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    Board board;
    board.wp("0A.WP", c.text);
    Session s(board);
    s.platform.key('C');
    EXPECT_EQ(s.run(), 0);
    EXPECT_TRUE(board.dir.exists("WP/0A.WP"));
    EXPECT_EQ(board.readWp("0A.WP"), "");
    EXPECT_EQ(board.dir.read("WPDUPE.DAT"), c.moved);
    const ScreenModel& screen = s.platform.screen();
    EXPECT_EQ(screen.rowText(12).substr(19, 28), "Checked and sorted  0  files");
    EXPECT_EQ(screen.rowTrimmed(14), "");
    EXPECT_EQ(screen.rowTrimmed(15), "");
    EXPECT_EQ(screen.rowTrimmed(16), c.row16[0] ? blanks(15) + c.row16 : "");
    EXPECT_TRUE(s.platform.tones().empty());
  }
}

TEST(SorterRun, AFileThatComesOutAsItWentInIsNotRewritten) {
  Board board;
  const std::string sorted = "C~K1AA Q~N0HUB.#NOCAL.CA.USA.NA O~910101 \r\nC~K2AA Q~N0HUB.#NOCAL.CA.USA.NA \r\n";
  board.wp("0A.WP", sorted);
  board.wp("0B.WP", "C~W1BB Q~X.Y \nC~W1AB Q~X.Y \r\n");
  struct stat before {}, beforeOther {};
  ASSERT_EQ(::stat((board.dir.path() + "/WP/0A.WP").c_str(), &before), 0);
  ASSERT_EQ(::stat((board.dir.path() + "/WP/0B.WP").c_str(), &beforeOther), 0);
  Session s(board);
  s.platform.key('C');
  EXPECT_EQ(s.run(), 0);
  struct stat after {}, afterOther {};
  ASSERT_EQ(::stat((board.dir.path() + "/WP/0A.WP").c_str(), &after), 0);
  ASSERT_EQ(::stat((board.dir.path() + "/WP/0B.WP").c_str(), &afterOther), 0);
  EXPECT_EQ(board.readWp("0A.WP"), sorted);
  EXPECT_EQ(after.st_ino, before.st_ino) << "an unchanged file is left in place";
  EXPECT_EQ(board.readWp("0B.WP"), "C~W1AB Q~X.Y \r\nC~W1BB Q~X.Y \r\n");
  EXPECT_NE(afterOther.st_ino, beforeOther.st_ino) << "a changed file is replaced";
}

// The first file is found, then the board lock is waited for while the
// program that holds it (a maintenance pass deleting a file too short to
// hold a record) removes that file: the sorter takes it as missing, as the
// pass does, and sorts the others.
TEST(SorterRun, AFileRemovedWhileTheLockIsAwaitedIsTakenAsMissing) {
  struct RemoveAtLock : FileFaults {
    std::string victim;
    int beforeStep(std::string_view what, std::string_view) override {
      if (what == "lock" && !victim.empty()) {
        std::remove(victim.c_str());
        victim.clear();
      }
      return 0;
    }
  };
  Board board;
  board.wp("0A.WP", "");
  board.wp("0B.WP", "C~W1BB Q~X.Y \r\nC~W1AB Q~X.Y \r\n");
  RemoveAtLock faults;
  faults.victim = board.dir.file("WP/0A.WP");
  Files files(board.dir.path(), &faults);
  sorter_test::RecordingPlatform platform(files);
  platform.key('C');
  EXPECT_EQ(runSorter(platform), 0);
  EXPECT_FALSE(board.dir.exists("WP/0A.WP"));
  EXPECT_EQ(board.readWp("0B.WP"), "C~W1AB Q~X.Y \r\nC~W1BB Q~X.Y \r\n");
  EXPECT_FALSE(board.dir.exists("ERROR.LOG"));
}

// The files of the next run of files are read ahead under the lock of the
// run before. Another program that takes the lock when it is let go
// between the two runs (made to happen here at the sorter's second taking
// of the lock) and adds a record to such a file loses nothing: the file is
// sorted again from what it holds then.
TEST(SorterRun, AFileChangedBetweenTwoRunsOfFilesAfterItWasReadAheadIsSortedAgain) {
  struct WriteAtSecondLock : FileFaults {
    std::string victim;
    int locks = 0;
    bool readBefore = false;  // the victim was read before the change
    int beforeStep(std::string_view what, std::string_view subject) override {
      if (what == "read" && subject.ends_with("/4F.WP") && locks < 2) readBefore = true;
      if (what == "lock" && ++locks == 2) {
        FILE* f = std::fopen(victim.c_str(), "ab");
        std::fputs("C~K0ZZ Q~X \r\n", f);
        std::fclose(f);
      }
      return 0;
    }
  };
  // 60 files, so that the first run of files ends before the last ones.
  Board board(/*small=*/false);
  std::vector<std::string> names;
  for (char letter = 'A'; letter <= 'F'; ++letter) {
    for (char group = '0'; group <= '9'; ++group) {
      const std::string name = std::string(1, group) + letter + ".WP";
      board.wp(name, "C~K1" + name.substr(0, 2) + " Q~B \r\nC~K1" + name.substr(0, 2) + " Q~A \r\n");
      names.push_back(name);
    }
  }
  ASSERT_GT(names.size(), kSorterRunFiles);
  WriteAtSecondLock faults;
  faults.victim = board.dir.file("WP/4F.WP");
  Files files(board.dir.path(), &faults);
  ScriptedPlatform platform(files);
  EXPECT_EQ(runSorter(platform, SorterStart::Unattended), 0);
  EXPECT_EQ(faults.locks, 2);
  EXPECT_TRUE(faults.readBefore) << "4F.WP was read ahead under the first lock";
  EXPECT_EQ(board.readWp("4F.WP"), "C~K0ZZ Q~X \r\nC~K14F Q~A \r\n") << "the record added meanwhile stays";
  for (const std::string& name : names) {
    if (name == "4F.WP") continue;
    EXPECT_EQ(board.readWp(name), "C~K1" + name.substr(0, 2) + " Q~A \r\n") << name;
  }
  const std::string dupes = board.dir.read("WPDUPE.DAT");
  for (const std::string& name : names)
    EXPECT_NE(dupes.find("C~K1" + name.substr(0, 2) + " Q~B \r\n"), std::string::npos) << name;
}

TEST(SorterRun, VisitsTheSmallAndTheLargeSetInOrder) {
  for (bool small : {true, false}) {
    Board board(small);
    board.wp("05.WP", "C~N0CAL5 Q~B \r\nC~N0CAL5 Q~A \r\n");  // ends in a digit: never visited
    const std::string existing = small ? "0B.WP" : "3B.WP";
    board.wp(existing, "C~K1FHB Q~X \r\nC~K1GHB Q~X \r\n");
    Session s(board);
    s.platform.key('C');
    EXPECT_EQ(s.run(), 0);

    std::vector<std::string> expected;
    long long kept = 0;
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
      for (char group : std::string(small ? "0" : "0123456789")) {
        const std::string name = std::string(1, group) + letter + ".WP";
        if (name == existing) {
          kept = 2;
          continue;
        }
        expected.push_back(" " + std::to_string(kept) + " Checking WP\\" + name);
      }
    }
    // The keyboard is looked at once after each name. After a missing one
    // its Checking line stands right above the cursor (the banner covers
    // row 1 only after the look).
    std::vector<std::string> got;
    std::uint64_t before = 1;  // the banner's line end
    for (const auto& snap : s.platform.snapshots) {
      if (snap.lineEnds == before + 1) {
        const std::string& line = snap.rows[snap.row - 1];
        got.push_back(line.substr(0, line.find(".WP") + 3));
      } else {
        EXPECT_EQ(snap.lineEnds, before) << "an existing file writes no line end";
      }
      before = snap.lineEnds;
    }
    ASSERT_EQ(got.size(), small ? 25u : 259u);
    ASSERT_EQ(s.platform.snapshots.size(), small ? 26u : 260u) << "one keyboard check per name";
    EXPECT_EQ(got, expected);
    EXPECT_EQ(board.readWp(existing), "C~K1FHB Q~X \r\nC~K1GHB Q~X \r\n");
    EXPECT_EQ(board.readWp("05.WP"), "C~N0CAL5 Q~B \r\nC~N0CAL5 Q~A \r\n");
    EXPECT_EQ(s.platform.screen().rowTrimmed(12), kSummaryRow + " 2  files");
  }
}

TEST(SorterRun, ProgressScreenBetweenFiles) {
  Board board;
  board.wp("0A.WP", "C~K1A Q~X \r\nC~K2A Q~X \r\n");
  board.wp("0C.WP", "C~K1C Q~X \r\n");
  board.wp("0D.WP", "C~K1D Q~B \r\nC~K1D Q~A \r\n");
  Session s(board);
  s.platform.key('C');
  EXPECT_EQ(s.run(), 0);
  const auto& snaps = s.platform.snapshots;
  ASSERT_EQ(snaps.size(), 26u);
  // After 0A.WP: banner, progress line, stop hint; cursor where the kept
  // lines left it.
  EXPECT_EQ(snaps[0].rows[1], blanks(31) + "Morvalin V2.13A");
  EXPECT_EQ(snaps[0].rows[12], blanks(25) + "Total  0 Now sorting WP\\0A.WP");
  EXPECT_EQ(snaps[0].rows[24], blanks(29) + "Hit any key to stop");
  EXPECT_EQ(snaps[0].row, 24);
  EXPECT_EQ(snaps[0].col, 1);
  // 0B.WP is missing: its Checking line is written on row 24 over the hint
  // and scrolls up.
  EXPECT_EQ(snaps[1].rows[23].substr(0, 20), " 2 Checking WP\\0B.WP");
  // After 0C.WP the count has grown; after 0D.WP its duplicate is on row 12.
  EXPECT_EQ(snaps[2].rows[12], blanks(25) + "Total  2 Now sorting WP\\0C.WP");
  EXPECT_EQ(snaps[3].rows[12], blanks(34) + "C~K1D Q~B");
  EXPECT_EQ(s.platform.tones(), (std::vector<ToneEvent>{{2000, 1}}));
  EXPECT_EQ(s.platform.screen().rowTrimmed(12), kSummaryRow + " 4  files");
  EXPECT_EQ(s.platform.screen().rowTrimmed(14), blanks(23) + "Found and deleted  1 duplicates");
}

// Where a tone takes its time (a console's speaker), a run of files written
// under one lock ends after 32 tones, so other writers never wait for a long
// beeping; where tones cost nothing the run goes on. Seen from inside the
// tones of the third file: are the first two already written?
TEST(SorterRun, RunsOfFilesEndAfterAFewTonesWhereTonesTakeTime) {
  struct TimedTones : ScriptedPlatform {
    TimedTones(Files& files, bool slow, const Board& board) : ScriptedPlatform(files), slow(slow), board(board) {}
    bool tonesTakeTime() override { return slow; }
    void tone(int hz, int ticks) override {
      ScriptedPlatform::tone(hz, ticks);
      if (++count == 41) firstTwoWritten = board.readWp("0A.WP") == sortedA && board.readWp("0B.WP") == sortedB;
    }
    bool slow;
    const Board& board;
    int count = 0;
    bool firstTwoWritten = false;
    std::string sortedA, sortedB;
  };
  // Each file: one record and 20 duplicates of it.
  auto withDupes = [](char letter) {
    std::string text;
    for (int i = 0; i < 21; ++i)
      text += "C~K1" + std::string(1, letter) + " Q~X N~" + std::to_string(10 + i) + " \r\n";
    return text;
  };
  for (bool slow : {true, false}) {
    SCOPED_TRACE(slow ? "tones take time" : "tones cost nothing");
    Board board;
    for (char l : {'A', 'B', 'C'}) board.wp(std::string("0") + l + ".WP", withDupes(l));
    FaultPlan faults;
    Files files(board.dir.path(), &faults);
    TimedTones pf(files, slow, board);
    pf.sortedA = "C~K1A Q~X N~10 \r\n";
    pf.sortedB = "C~K1B Q~X N~10 \r\n";
    pf.key('C');
    EXPECT_EQ(runSorter(pf), 0);
    EXPECT_EQ(pf.count, 60);
    EXPECT_EQ(pf.firstTwoWritten, slow);
    EXPECT_EQ(board.readWp("0C.WP"), "C~K1C Q~X N~10 \r\n");
  }
}

TEST(SorterRun, AbortQuestionBetweenFiles) {
  const std::string fileA = "C~K1A Q~Y \r\nC~K1A Q~X \r\nC~K2A Q~X \n";
  const std::string sortedA = "C~K1A Q~X \r\nC~K1A Q~Y \r\nC~K2A Q~X \r\n";
  const std::string keptA = "C~K1A Q~X \r\nC~K2A Q~X \r\n";
  const std::string fileC = "C~K2C Q~X \r\nC~K1C Q~X \r\n";
  const std::string abortLine =
      " Progarm aborted, Wpage files to this point have been checked & closed";
  struct Case {
    std::uint64_t keyAfter;  // line ends: 1 is the banner, 2 the Checking line of 0B.WP
    int answer;              // 0: none, the script ends at the question
    bool aborted;
    bool sortCopyLeft;  // SORT.WP after the run
    bool cSorted;
  } cases[] = {
      {1, 'Y', true, true, false},    // right after 0A.WP was sorted
      {2, 'y', true, false, false},   // after the missing 0B.WP
      {1, 'N', false, false, true},   // goes on with the next file
      {2, 'x', false, false, true},   // any other key goes on too
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(1, static_cast<char>(c.answer)) + std::to_string(c.keyAfter));
    Board board;
    board.wp("0A.WP", fileA);
    board.wp("0C.WP", fileC);
    Session s(board);
    s.platform.key('C');
    s.platform.keyAfterLineEnds('z', c.keyAfter);
    s.platform.key(c.answer);
    EXPECT_EQ(s.run(), 0);
    const ScreenModel& screen = s.platform.screen();
    EXPECT_EQ(screen.rowTrimmed(6), c.aborted ? abortLine : "");
    EXPECT_EQ(screen.rowTrimmed(12), kSummaryRow + (c.cSorted ? " 4  files" : " 2  files"));
    EXPECT_EQ(screen.rowTrimmed(14), blanks(23) + "Found and deleted  1 duplicates");
    EXPECT_EQ(board.readWp("0A.WP"), keptA);
    EXPECT_EQ(board.readWp("0C.WP"), c.cSorted ? "C~K1C Q~X \r\nC~K2C Q~X \r\n" : fileC);
    EXPECT_EQ(board.dir.exists("SORT.WP"), c.sortCopyLeft);
    if (c.sortCopyLeft) {
      EXPECT_EQ(board.dir.read("SORT.WP"), sortedA);
    }
    EXPECT_EQ(s.platform.keysLeft(), 0u);
  }

  // With no answer the question stays on row 24.
  Board board;
  board.wp("0A.WP", fileA);
  Session s(board);
  s.platform.key('C');
  s.platform.keyAfterLineEnds('z', 1);
  EXPECT_EQ(s.run(), 0);
  EXPECT_EQ(s.platform.screen().rowTrimmed(24), blanks(27) + "Abort Program <Y>es <N>o");
  EXPECT_TRUE(s.platform.scriptRanOut());
}

TEST(SorterRun, SortCopyIsLeftOnlyWhenTheLastNameExisted) {
  struct Case {
    bool small;
    const char* name;
    bool left;
  } cases[] = {
      {true, "0Z.WP", true},
      {true, "0Y.WP", false},
      {false, "9Z.WP", true},
      {false, "0Z.WP", false},
      {false, "8Z.WP", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Board board(c.small);
    board.wp(c.name, "C~N0Z Q~B \nC~N0Z Q~A \n");
    board.dir.write("SORT.WP", "a stale copy of an earlier run\r\n");
    Session s(board);
    s.platform.key('C');
    EXPECT_EQ(s.run(), 0);
    EXPECT_EQ(board.dir.exists("SORT.WP"), c.left);
    if (c.left) {
      EXPECT_EQ(board.dir.read("SORT.WP"), "C~N0Z Q~A \r\nC~N0Z Q~B \r\n");
    }
    EXPECT_EQ(board.readWp(c.name), "C~N0Z Q~A \r\n");
  }
}

// A file far above the design size: every record is kept or moved, none is
// lost, and the result is in order.
TEST(SorterRun, FiftyMegabyteFileComesOutSortedDeduplicatedAndWhole) {
  std::string text;
  std::map<std::string, int> linesOf;  // each record line and how often it is written
  const std::size_t target = 50u << 20;
  unsigned state = 12345;
  auto next = [&state] { return state = state * 1103515245u + 12345u; };
  while (text.size() < target) {
    const unsigned n = next() >> 8;
    std::string line = "C~K" + std::to_string(n % 400000) + "A Q~N0HUB.#NOCAL.CA.USA.NA O~9" +
                       std::to_string(n % 10) + "0101 N~OPERATOR L~SOME TOWN IN THE STATE ";
    text += line;
    text += (n % 3 == 0) ? "\n" : "\r\n";
    ++linesOf[line];
  }
  Board board;
  board.wp("0A.WP", text);
  Session s(board);
  s.platform.key('C');
  EXPECT_EQ(s.run(), 0);
  EXPECT_FALSE(board.dir.exists("ERROR.LOG"));

  const std::string out = board.readWp("0A.WP");
  const std::string dupes = board.dir.read("WPDUPE.DAT");
  ASSERT_EQ(out.size() + dupes.size(), text.size() + std::count(text.begin(), text.end(), '\n') -
                                           std::count(text.begin(), text.end(), '\r'))
      << "every line comes back once, with CR LF";
  const auto kept = splitLines(out);
  EXPECT_TRUE(std::is_sorted(kept.begin(), kept.end()));
  std::map<std::string, int> written;
  std::string_view prevKey;
  for (std::string_view line : kept) {
    ++written[std::string(line)];
    EXPECT_NE(*duplicateKey(line), prevKey) << "one line per key";
    prevKey = *duplicateKey(line);
  }
  for (std::string_view line : splitLines(dupes)) ++written[std::string(line)];
  EXPECT_TRUE(written == linesOf);
  EXPECT_GT(splitLines(dupes).size(), 1000u);
}

}  // namespace
}  // namespace wp
