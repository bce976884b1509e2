/*
 * Drives the menu and its dialogs with scripted keys through runEditor, then checks the title, the
 * prompt, the White Pages files and the reject file. A script that ends inside a dialog leaves
 * that dialog's screen standing, which is how the prompts are tested. Where the screens in between
 * matter, MarkingPlatform records them at each wait. Files, date and keys have to be set before
 * runEditor, and a second session in the same test uses a fresh board.
 */
#include "editor/maintenance_menu.h"

#include <gtest/gtest.h>

#include "testing/maintenance_test_board.h"
#include "platform/centred_text.h"

namespace wp {
namespace {

// Scripted sessions of the whole editor: main menu "C", the maintenance
// menu, its dialogs and the passes they start. Keys typed before the first
// pass wait from the start; every later key is an answer (kNeverWaiting),
// so no pass takes it for a pause.

const std::string kHome = "N0HUB.#NOCAL.CA.USA.NA";
const std::string kMenuTitle = "The functions available are listed below";
const std::string kMenuLine =
    " <F>ilter <D>ate <B>ad\\add\\fix files <H>ome <R>ead rejects <Q>uit ";

std::string title(MaintenanceBoard& b) { return b.summary(); }
// Columns 1 to 79 of row 25 with their blanks kept, so a comparison with centred() checks the
// position of the text as well as its wording.
std::string prompt(MaintenanceBoard& b) { return b.pf.screen().rowText(25).substr(0, 79); }
// Builds the 79-column row that a centred prompt should give. centreColumn counts columns from 1
// and the string from 0, hence the 1 taken off.
std::string centred(std::string_view text) {
  std::string row(79, ' ');
  row.replace(static_cast<std::size_t>(centreColumn(static_cast<int>(text.size())) - 1), text.size(),
              text);
  return row;
}
// Counts only the {2000, 3} tone, which askPurgeDate sounds for a refused date and the pass sounds
// when it asks about a record.
int warningTones(const ScriptedPlatform& pf) {
  int n = 0;
  for (const ToneEvent& t : pf.tones()) n += t == ToneEvent{2000, 3};
  return n;
}
// A typed line ends with Enter. Menu keys and confirmations are single keys and go into the script
// without it.
std::string typed(std::string_view text) { return std::string(text) + "\r"; }

TEST(MaintenanceMenu, ShownFromTheMainMenu) {
  MaintenanceBoard b;
  b.pf.keys("c");
  EXPECT_EQ(runEditor(b.pf), 0);
  EXPECT_TRUE(b.pf.scriptRanOut());
  EXPECT_EQ(b.pf.screen().rowTrimmed(1), std::string(9, ' ') + "Varnel V2.13A: White Pages editor");
  EXPECT_EQ(title(b), kMenuTitle);
  EXPECT_EQ(prompt(b), centred(kMenuLine));
  EXPECT_EQ(b.pf.screen().row(), 24);
  EXPECT_EQ(b.pf.screen().col(), 20);
}

// The screen as it stands at every wait for a key, and a mark left on it
// after every key: a screen drawn afresh after a key shows no mark.
class MarkingPlatform : public ScriptedPlatform {
 public:
  using ScriptedPlatform::ScriptedPlatform;

  // rows counts from 0, so rows[16] is screen row 17, the title, and rows[24] is row 25, the
  // prompt.
  struct Wait {
    std::vector<std::string> rows;  // 1..25
    int row, col;
  };

  // The screen is saved before the key is taken and marked after it, so each Wait shows what the
  // previous key led to. The cursor goes back to its place after the mark, or the mark would
  // change where the editor writes next.
  int waitKey() override {
    Wait w{{}, screen().row(), screen().col()};
    for (int r = 1; r <= ScreenModel::kRows; ++r) w.rows.push_back(screen().rowTrimmed(r));
    waits.push_back(std::move(w));
    const int key = ScriptedPlatform::waitKey();
    const int row = screen().row(), col = screen().col();
    screen().locate(10, 1);
    screen().write(kMark);
    screen().locate(row, col);
    return key;
  }

  static constexpr std::string_view kMark = "#MARK#";
  std::vector<Wait> waits;
};

TEST(MaintenanceMenu, QuitLeadsToTheMainMenuAndOtherKeysShowTheMenuAgain) {
  MaintenanceBoard b;
  // The session runs on this platform over the board's files; the board's own pf is not used.
  MarkingPlatform pf(b.files);
  pf.keys("c7xq");
  runEditor(pf);
  // Waits: the main menu, the maintenance menu, the menu after "7", after
  // "x", the main menu after "q".
  ASSERT_EQ(pf.waits.size(), 5u);
  const MarkingPlatform::Wait& menu = pf.waits[1];
  // Takes columns 4 to 76 of the title row, which leaves out its two ends, and trims the blanks
  // around the text.
  EXPECT_EQ(trimBlanks(std::string_view(menu.rows[16]).substr(3, 73)), kMenuTitle);
  EXPECT_EQ(menu.rows[24], std::string(trimTrailingBlanks(centred(kMenuLine))));
  EXPECT_EQ(menu.row, 24);
  EXPECT_EQ(menu.col, 20);
  // Wait 1 follows a marked key as well, the "c" at the main menu, so the first drawing of the
  // menu has to clear the screen too.
  for (std::size_t i : {1u, 2u, 3u}) {
    SCOPED_TRACE(i);
    EXPECT_EQ(pf.waits[i].rows[9].find(MarkingPlatform::kMark), std::string::npos) << "drawn afresh";
    EXPECT_EQ(pf.waits[i].rows, menu.rows) << "the whole menu again";
    EXPECT_EQ(pf.waits[i].row, 24);
    EXPECT_EQ(pf.waits[i].col, 20);
  }
  EXPECT_EQ(std::string(trimBlanks(pf.screen().rowText(17).substr(3, 73))), "Main menu selections");
  EXPECT_TRUE(pf.scriptRanOut());
}

// A pass chosen with "D", "F" or "H" starts at the letter of the last "B"
// pass of the run, and at "A" when there was none.
TEST(MaintenanceMenu, CriteriaPassesStartAtTheLetterOfTheLastCheckPass) {
  // Hit by every criterion below and by the plain check.
  const std::string a = "C~NOCALA Q~" + kHome + " O~900101 L~TOWN \r\n";
  // Good, so the plain check keeps it; every criterion acts on it.
  const std::string z = "C~N0CALZ Q~" + kHome + " O~900101 N~JOE Z~1 L~TOWN \r\n";
  const std::string zChanged = "C~N0CALZ Q~N0NEW.#SOCAL.CA.USA.NA O~900101 N~JOE Z~1 L~TOWN \r\n";
  // An empty zAfter means that the record must leave 0Z.WP. 910906 purges it because 900101 is
  // earlier, and "l~town" becomes L~TOWN, which stands in both lines. The home change keeps the
  // record and rewrites its address.
  struct Case {
    const char* name;
    std::string dialog;
    std::string zAfter;
  } cases[] = {
      {"date", "d" + typed("910906") + "y", ""},
      {"filter", "fd" + typed("l~town") + typed("d") + "y", ""},
      {"home", "h" + typed("n0hub") + typed("n0new.#socal.ca.usa.na") + "y", zChanged},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.name);
    {
      MaintenanceBoard b;
      b.wp("0A.WP", a);
      b.wp("0Z.WP", z);
      // With M as the start letter the plain check goes past 0A.WP. The criteria pass then has to
      // do the same: it changes 0Z.WP and leaves alone the A record, which it would otherwise act
      // on.
      b.pf.keys("cbm");
      b.pf.answers("c" + tc.dialog);
      runEditor(b.pf);
      EXPECT_EQ(b.wpText("0A.WP"), a);
      // A file that lost its only record may be there with no text or be gone. Either result
      // counts as removed.
      EXPECT_EQ(tc.zAfter.empty() ? !b.wpExists("0Z.WP") || b.wpText("0Z.WP").empty()
                                  : b.wpText("0Z.WP") == tc.zAfter,
                true);
      EXPECT_EQ(title(b), "Main menu selections");
    }
    {
      // No "B" comes first here, so the start letter has its initial value and the A record must
      // be acted on.
      MaintenanceBoard b;
      b.wp("0A.WP", a);
      b.pf.keys("c" + tc.dialog);
      runEditor(b.pf);
      EXPECT_NE(b.wpText("0A.WP"), a) << "no check pass yet: the pass starts at A";
    }
  }
}

// The menu stores whatever code the key gives; performPass replaces one outside "A" to "Z" with
// "A". The record in 0A.WP has a callsign without a digit, so its rejection shows that the pass
// did visit that file.
TEST(MaintenanceMenu, StartKeyThatIsNoLetterStartsAtA) {
  for (int key : {int{'5'}, kKeyEnter, int{' '}, kKeyNothing}) {
    MaintenanceBoard b;
    b.wp("0A.WP", "C~NOCALA Q~" + kHome + " \r\n");
    b.pf.keys("cb").key(key);
    runEditor(b.pf);
    EXPECT_EQ(b.wpText("0A.WP"), "") << "key " << key;
    // The reject entry has one CR more than the line in the White Pages file.
    EXPECT_EQ(b.rejects(), "C~NOCALA Q~" + kHome + " \r\r\n");
  }
}

TEST(MaintenanceMenu, StartLetterQuestion) {
  MaintenanceBoard b;
  b.pf.keys("cb");
  runEditor(b.pf);
  // The blanks at both ends belong to the prompt and count when it is centred, so the expected
  // text keeps them.
  EXPECT_EQ(prompt(b), centred(" Start with what last letter ? "));
}

// The dialog takes a six-digit date up to today; anything else brings the
// tone and the entry again: too short, not six digits, after today (800101
// is 2080).
TEST(MaintenanceMenu, DateDialogRefusesDatesItCannotReadAndDatesAfterToday) {
  MaintenanceBoard b;
  b.pf.setDate({2026, 12, 25});
  // With the date set to 25 December 2026, 261226 is one day too late and 261225 is the last date
  // accepted. The first four entries give the four tones counted below.
  b.pf.keys("cd" + typed("9109") + typed("91-09-06") + typed("261226") + typed("800101") +
            typed("261225"));
  runEditor(b.pf);
  EXPECT_EQ(warningTones(b.pf), 4);
  // The confirmation of the accepted date.
  EXPECT_EQ(title(b), "All files before    261225  will be removed");
  EXPECT_EQ(prompt(b),
            centred("Are you sure this date is what you want ! <A>sk before delete <Y>es <N>o "));
  EXPECT_EQ(b.pf.screen().rowTrimmed(24), "") << "the typed date is blanked";
}

TEST(MaintenanceMenu, DatePurgeKeepsRecordsSeenSince2000) {
  MaintenanceBoard b;
  b.pf.setDate({2026, 12, 25});
  // 991231 is read as 1999 and 000101 as 2000, so this record is older than the purge date.
  // Compared as plain text, "991231" would come after "000101" and the record would stay.
  const std::string older = "C~N0CALL Q~" + kHome + " O~991231 \r\n";
  const std::string newer = "C~W1ABL Q~" + kHome + " O~261225 N~ANN Z~1 L~TOWN \r\n";
  b.wp("0L.WP", older + newer);
  b.pf.keys("cd" + typed("000101") + "y");
  runEditor(b.pf);
  EXPECT_EQ(b.wpText("0L.WP"), newer);
  EXPECT_EQ(b.rejects(), "C~N0CALL Q~" + kHome + " O~991231 \r\r\n");
}

TEST(MaintenanceMenu, DateEntryScreen) {
  MaintenanceBoard b;
  // No Enter follows, so the entry is still open and its two characters stand on row 24 from
  // column 20.
  b.pf.keys("cd91");
  runEditor(b.pf);
  EXPECT_EQ(title(b), "All files prior to the date selected will be deleted");
  EXPECT_EQ(prompt(b), centred("Enter new date CAREFULY ! YrMoDa  as in 910906 etc. or <Q>uit"));
  EXPECT_EQ(b.pf.screen().rowTrimmed(24), std::string(19, ' ') + "91");
}

TEST(MaintenanceMenu, NoAtTheDateConfirmationAsksForTheDateAgainAndQLeaves) {
  MaintenanceBoard b;
  b.wp("0L.WP", "C~N0CALL Q~" + kHome + " O~900101 \r\n");
  // The first date would purge the record, whose O~ date is 900101. "n" returns to the date entry
  // and "q" leaves it, so no pass runs and the file stays as it was.
  b.pf.keys("cd" + typed("910906") + "n" + typed("q"));
  runEditor(b.pf);
  EXPECT_EQ(title(b), "Main menu selections");
  EXPECT_EQ(b.wpText("0L.WP"), "C~N0CALL Q~" + kHome + " O~900101 \r\n");
}

TEST(MaintenanceMenu, AskBeforeDeleteAsksAndTheFlagsAreClearedForTheNextPass) {
  MaintenanceBoard b;
  const std::string old = "C~N0CALL Q~" + kHome + " O~900101 \r\n";
  b.wp("0L.WP", old);
  b.pf.keys("cd" + typed("910906") + "a");
  // "S" keeps the old record; the plain check that follows asks nothing.
  b.pf.answers("scba");
  runEditor(b.pf);
  EXPECT_EQ(b.pf.keysLeft(), 0u);
  // The one tone belongs to the purge's question. Had the flags stayed on, the second pass would
  // have asked about the same record and sounded another.
  EXPECT_EQ(warningTones(b.pf), 1);
  EXPECT_EQ(b.wpText("0L.WP"), old);
}

TEST(MaintenanceMenu, FilterDialog) {
  MaintenanceBoard b;
  const std::string na = "C~N0CALL Q~" + kHome + " \r\n";
  const std::string eu = "C~W1ABL Q~DB0HUB.#BAY.DEU.EU \r\n";
  b.wp("0L.WP", na + eu);
  // Any key but "K" and "Q" is a delete filter; entries are upper-cased; an
  // empty entry is no "D".
  b.pf.keys("cfx" + typed(".na") + typed("") + typed("d"));
  runEditor(b.pf);
  EXPECT_EQ(title(b), "Delete .NA");
  EXPECT_EQ(prompt(b), centred("Are you sure this is what you want ! <N>o <A>sk before delete <Y>es"));

  MaintenanceBoard c;
  c.wp("0L.WP", na + eu);
  // The empty second entry must not act as a selection that fits every line: only the record with
  // .NA in it goes, and the .EU one stays.
  c.pf.keys("cfx" + typed(".na") + typed("") + typed("d") + "y");
  runEditor(c.pf);
  EXPECT_EQ(c.wpText("0L.WP"), eu);
}

TEST(MaintenanceMenu, FilterEntryScreen) {
  MaintenanceBoard b;
  b.pf.keys("cfk");
  runEditor(b.pf);
  EXPECT_EQ(title(b), "You may have up to 5 selections that will keep files , enter them now");
  EXPECT_EQ(b.pf.screen().rowTrimmed(19),
            std::string(14, ' ') + "For best results format properly like  .NA or .USA.");
  EXPECT_EQ(prompt(b), centred("Enter selection # 1 now or <D>one <Q>uit"));
}

// "d" at the first selection leaves all five empty. No record then matches anything to keep, so
// even a good one is rejected.
TEST(MaintenanceMenu, KeepFilterWithNoSelectionRejectsEveryRecord) {
  MaintenanceBoard b;
  const std::string na = "C~N0CALL Q~" + kHome + " \r\n";
  b.wp("0L.WP", na);
  b.pf.keys("cfk" + typed("d") + "y");
  runEditor(b.pf);
  EXPECT_EQ(b.wpText("0L.WP"), "");
  EXPECT_EQ(b.rejects(), "C~N0CALL Q~" + kHome + " \r\r\n");
}

TEST(MaintenanceMenu, FiveSelectionsThenTheConfirmationAndNoStartsOver) {
  MaintenanceBoard b;
  // No "d" is typed after the fifth entry: the loop ends by itself and the confirmation follows at
  // once.
  b.pf.keys("cfk" + typed("1") + typed("2") + typed("3") + typed("4") + typed("5"));
  runEditor(b.pf);
  EXPECT_EQ(title(b), "Keep 1 2 3 4 5");
  EXPECT_EQ(prompt(b), centred("Are you sure this is what you want ! <N>o <A>sk before delete <Y>es"));

  MaintenanceBoard c;
  // "n" goes back to the keep-or-delete question, not to the selections, so the title is that of
  // the dialog's first screen.
  c.pf.keys("cfk" + typed("1") + typed("d") + "n");
  runEditor(c.pf);
  EXPECT_EQ(title(c), "Filter parameters may either keep or delete files may be selected");
  // The next filter starts with all selections empty.
  MaintenanceBoard d;
  const std::string line = "C~N0CALL Q~" + kHome + " \r\n";
  d.wp("0L.WP", line);
  // The first round selects N0CALL for deletion and is refused with "n". The second picks delete
  // again, ends the list at once and is confirmed, so it has no selection and must delete nothing.
  d.pf.keys("cfd" + typed("n0call") + typed("d") + "n" + "d" + typed("d") + "y");
  runEditor(d.pf);
  EXPECT_EQ(d.wpText("0L.WP"), line) << "the first filter's selection is gone";
}

TEST(MaintenanceMenu, QuitInTheFilterDialogLeadsToTheMainMenuWithTheFilterOff) {
  // "Q" is a single key at the keep-or-delete question but a whole line, ended by Enter, at a
  // selection.
  for (std::string keys : {std::string("cfq"), "cfk" + typed("q")}) {
    MaintenanceBoard b;
    b.pf.keys(keys);
    runEditor(b.pf);
    EXPECT_EQ(title(b), "Main menu selections") << keys;
  }
}

TEST(MaintenanceMenu, HomeDialog) {
  // "Q" has to work at both questions, the second time with an old home BBS already entered.
  for (std::string keys : {"ch" + typed("q"), "ch" + typed("n0hub") + typed("q")}) {
    MaintenanceBoard b;
    b.pf.keys(keys);
    runEditor(b.pf);
    EXPECT_EQ(title(b), kMenuTitle) << "Q leads back to the maintenance menu";
  }
  MaintenanceBoard b;
  // The blanks around the new address are typed on purpose; the title below shows it trimmed and
  // upper-cased.
  b.pf.keys("ch" + typed("n0hub") + typed("  n0new.#socal.ca.usa.na  "));
  runEditor(b.pf);
  EXPECT_EQ(title(b), "All @ N0HUB to N0NEW.#SOCAL.CA.USA.NA");
  EXPECT_EQ(prompt(b),
            centred("Are you sure this is what you want ! <A>sk before changing <Y>es <N>o "));

  // "A": the pass asks before each change.
  MaintenanceBoard c;
  const std::string line = "C~N0CALL Q~" + kHome + " \r\n";
  c.wp("0L.WP", line + "C~W1ABL Q~" + kHome + " \r\n");
  c.pf.keys("ch" + typed("n0hub") + typed("n0new.#socal.ca.usa.na") + "a");
  // "y" lets the first record change and "n" keeps the second. Both have the same home BBS,
  // entered only by its call, so just the answers make the difference.
  c.pf.answers("yn");
  runEditor(c.pf);
  EXPECT_EQ(c.wpText("0L.WP"),
            "C~N0CALL Q~N0NEW.#SOCAL.CA.USA.NA \r\nC~W1ABL Q~" + kHome + " \r\n");
}

TEST(MaintenanceMenu, HomeDialogAnyOtherKeyAtTheConfirmationAsksAgain) {
  MaintenanceBoard b;
  // "n" drops both entries, and the dialog begins again at the question for the old home BBS.
  b.pf.keys("ch" + typed("n0hub") + typed("n0new.#x.na") + "n");
  runEditor(b.pf);
  EXPECT_EQ(title(b), "Change HOME BBS address for all users of a BBS");
  EXPECT_EQ(prompt(b), centred("What HOME BBS do you wish to change ? <Q>uit"));
}

// With no reject file there is nothing to read, so "r" comes back to the maintenance menu with the
// notice as its title. Asking must not create the file.
TEST(MaintenanceMenu, NoRejectNoticeIsShownOnce) {
  MaintenanceBoard b;
  b.pf.keys("cr");
  runEditor(b.pf);
  EXPECT_EQ(title(b), "No Reject file has been produced during this run");
  EXPECT_FALSE(b.dir.exists("VARNEL.REJ"));

  MaintenanceBoard c;
  // The extra "x" only has the menu drawn once more, and by then the usual title must be back.
  c.pf.keys("crx");
  runEditor(c.pf);
  EXPECT_EQ(title(c), kMenuTitle);
}

TEST(MaintenanceMenu, ReadRejectsAfterAPass) {
  MaintenanceBoard b;
  b.wp("0L.WP", "C~NOCALL Q~" + kHome + " \r\n");
  // The check pass rejects NOCALL for its missing digit and so produces the reject file. The later
  // "c" and "r" open the viewer, which shows the entry on row 1.
  b.pf.keys("cba");
  b.pf.answers("cr");
  runEditor(b.pf);
  EXPECT_EQ(b.pf.screen().rowTrimmed(1), "C~NOCALL Q~" + kHome);
  EXPECT_EQ(prompt(b), centred("<M>ore <S>tart over <Q>uit"));
}

}  // namespace
}  // namespace wp
