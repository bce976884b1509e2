// Scripted sessions of finding, editing, adding and deleting records: the
// record screen, its confirmations, the entry prompts, and what the White
// Pages files hold afterwards.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <algorithm>
#include <filesystem>

#include "testing/fault_plan.h"
#include "editor/record_lookup.h"
#include "testing/test_board.h"
#include "platform/centred_text.h"

namespace wp {
namespace {

// Three records of one file (WP/5L.WP in the MASTER/LARGE format: the
// next-to-last character "L" is group 5); N0CALL stands in the middle.
const std::string kFirst = "C~K0ALL Q~N0HUB.#NOCAL.CA.USA.NA O~910101 N~ANN \r\n";
const std::string kMiddle =
    "C~N0CALL Q~N0HUB.#NOCAL.CA.USA.NA O~910906 E~920906 N~JOE Z~12345 L~SPRINGFIELD HILLS \r\n";
const std::string kLast = "C~W1ALL N~BOB \r\n";
// N0CALL lies between two neighbours so that a line replaced in place can be told from one removed
// and appended: a save has to give kFirst, the new line, kLast.
const std::string kFile = kFirst + kMiddle + kLast;
const char* kPath = "WP/5L.WP";

const std::string kFindTitle = "Enter Callsign to Find, Edit or   <Q>uit ";
const std::string kAddTitle = "Enter Callsign to ADD or <Q>uit ";
// The blanks at both ends belong to the text and count in its width, so dropping them would shift
// the column at which it is expected.
const std::string kRecordPrompt = " <A>nother <E>dit <C>allbook <S>ave <D>elete <Q>uit or Line# ";
const std::string kLineChoice = "What line do you wish to edit <N>one <Q>uit";
// The scripted platform records bell() as a tone of 0, 0, which keeps it apart from the tone(1000,
// 1) of a failed lookup.
const ToneEvent kBell{0, 0};
const ToneEvent kNotFoundTone{1000, 1};

// A board whose White Pages file holds the three records before the editor starts. A test queues
// its keys in pf, then run() plays them; when the script runs out, the session stops, and the
// screen, the tones and the file can be examined as they stood then. To look at an intermediate
// screen, a test ends its script there.
class RecordSession : public TestBoard {
 public:
  explicit RecordSession(const BoardSettings& s = {}) : TestBoard(s) { dir.write(kPath, kFile); }

  std::string file() { return dir.read(kPath); }
  // The text centred on a row, as showPrompt and showTitle place it.
  std::string centred(int row, const std::string& text) {
    // Reads as many cells as the expected text has, from the column where centring puts it, so the
    // comparison checks the place as well as the words.
    return at(row, centreColumn(static_cast<int>(text.size())), text.size());
  }
  bool atMainMenu() { return centred(17, "Main menu selections") == "Main menu selections"; }
  // showRecord prints from row 3, so the seven lines fill rows 3 to 9. row() drops trailing
  // blanks, which is why an empty field reads "5. Name       -" here.
  std::vector<std::string> shownRecord() {
    std::vector<std::string> rows;
    for (int r = 3; r <= 9; ++r) rows.push_back(row(r));
    return rows;
  }
};

// Identifies the file itself rather than its contents: a rewrite that puts a new file in place of
// the old one changes the inode even when the bytes are the same.
ino_t inodeOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0);
  return st.st_ino;
}

TEST(RecordScreen, FoundRecordIsShownAsSevenNumberedLines) {
  RecordSession b;
  // The blanks and the lower case matter: the entry has to be trimmed and upper-cased before it
  // can match "C~N0CALL " in the file.
  b.pf.keys("e").line("  n0call ");
  EXPECT_EQ(b.run(), 0);
  EXPECT_TRUE(b.pf.scriptRanOut());
  EXPECT_EQ(b.shownRecord(), (std::vector<std::string>{
                                 "1. Callsign   - N0CALL",
                                 "2. Home BBS   - N0HUB.#NOCAL.CA.USA.NA",
                                 "3. Last on    - 910906",
                                 "4. Expires on - 920906",
                                 "5. Name       - JOE",
                                 "6. Zipcode    - 12345",
                                 "7. Location   - SPRINGFIELD HILLS",
                             }));
  EXPECT_EQ(b.row(1), "");
  EXPECT_EQ(b.row(2), "");
  EXPECT_EQ(b.centred(25, kRecordPrompt), kRecordPrompt);
  // recordScreen draws the prompt on row 25 and then moves the cursor, so it waits one row above
  // the command line.
  EXPECT_EQ(b.screen().row(), 24);
  EXPECT_EQ(b.screen().col(), 20);
  EXPECT_EQ(b.file(), kFile);
  EXPECT_TRUE(b.pf.tones().empty());
}

TEST(RecordDisplay, AnEmptyFieldShowsItsLabelAlone) {
  WpRecord r;
  r.callsign = "N0CALL";
  // This is the text before it reaches the screen, so the blank after each hyphen is still there.
  EXPECT_EQ(recordDisplayText(r),
            "1. Callsign   - N0CALL\r\n2. Home BBS   - \r\n3. Last on    - \r\n"
            "4. Expires on - \r\n5. Name       - \r\n6. Zipcode    - \r\n7. Location   - \r\n");
}

TEST(RecordScreen, SaveReplacesTheLineInPlace) {
  RecordSession b;
  // The first session ends at the confirmation: one S only asks, and the file must still be
  // untouched.
  b.pf.keys("E").line("n0call").keys("5").line("Fred").keys("2").line("n0hub.#nocal.ca.usa.na");
  b.pf.keys("S");
  b.run();
  EXPECT_EQ(b.centred(17, "Are you sure you wish to record this file ?"),
            "Are you sure you wish to record this file ?");
  EXPECT_EQ(b.centred(25, " <E>dit <S>ave <Q>uit "), " <E>dit <S>ave <Q>uit ");
  EXPECT_EQ(b.screen().row(), 24);
  EXPECT_EQ(b.screen().col(), 20);
  // The question is drawn below the record without clearing the screen, so the edited name stays
  // visible while the user decides.
  EXPECT_EQ(b.row(7), "5. Name       - Fred");
  EXPECT_EQ(b.file(), kFile);
  EXPECT_TRUE(b.pf.tones().empty());

  RecordSession c;
  // Once upper-cased, the typed home board equals the stored one, so N~ is the only field that
  // differs in the saved line.
  c.pf.keys("E").line("n0call").keys("5").line("Fred").keys("2").line("n0hub.#nocal.ca.usa.na");
  c.pf.keys("SS");
  c.run();
  EXPECT_EQ(c.file(), kFirst +
                          "C~N0CALL Q~N0HUB.#NOCAL.CA.USA.NA O~910906 E~920906 N~Fred Z~12345 "
                          "L~SPRINGFIELD HILLS \r\n" +
                          kLast);
  EXPECT_TRUE(c.atMainMenu());
}

TEST(RecordScreen, TypedTextIsTakenAsTyped) {
  RecordSession b;
  // Line 2 is upper-cased; the others keep letter case, commas, quotation
  // marks and 8-bit characters, with blanks off both ends.
  b.pf.keys("E").line("N0CALL").keys("2").line(" n0hub.#\xE9" "ast ").keys("6").line(" 1,2\"3 ");
  // Y is no command on the record screen and only redraws it; the first S then asks and the second
  // stores.
  b.pf.keys("7").line("  M\xFCnchen, \"Alt\" ").keys("YSS");
  b.run();
  // The byte E9 stays as it is while "ast" becomes "AST", because only ASCII letters are
  // upper-cased. The literal is split after \xE9 since A is a hex digit and would otherwise be
  // read as part of the escape.
  EXPECT_EQ(b.file(), kFirst +
                          "C~N0CALL Q~N0HUB.#\xE9" "AST O~910906 E~920906 N~JOE Z~1,2\"3 "
                          "L~M\xFCnchen, \"Alt\" \r\n" +
                          kLast);
}

TEST(RecordScreen, EmptyEntryKeepsAFieldAndBlanksEmptyIt) {
  RecordSession b;
  // Enter alone leaves JOE in place. Three blanks count as typed text and trim to nothing, so the
  // location is emptied and its L~ tag disappears from the saved line.
  b.pf.keys("E").line("N0CALL").keys("5").line("").keys("7").line("   ").keys("SS");
  b.run();
  EXPECT_EQ(b.file(), kFirst +
                          "C~N0CALL Q~N0HUB.#NOCAL.CA.USA.NA O~910906 E~920906 N~JOE Z~12345 \r\n" +
                          kLast);
}

TEST(RecordScreen, FieldEntryPromptsAtRow20) {
  RecordSession b;
  // The digits are sent as keys without an Enter, so the script runs out while the field is still
  // being typed.
  b.pf.keys("E").line("N0CALL").keys("6").keys("12");
  b.run();
  EXPECT_EQ(b.centred(17, "Enter new Zipcode"), "Enter new Zipcode");
  EXPECT_EQ(b.row(25), "");
  // The "? " starts at column 20, after 19 blanks; the two digits take columns 22 and 23 and leave
  // the cursor at 24.
  EXPECT_EQ(b.row(20), std::string(19, ' ') + "? 12");
  EXPECT_EQ(b.screen().col(), 24);
}

TEST(RecordScreen, NewCallsignIsAppended) {
  RecordSession b;
  b.pf.keys("A").line(" kb0ml ").keys("SS");
  b.run();
  // The home board comes from the board's own address and the last-on date from the platform's
  // clock; fields still empty get no tag in the line.
  EXPECT_EQ(b.file(), kFile + "C~KB0ML Q~N0HUB.#NOCAL.CA.USA.NA O~910906 \r\n");
  EXPECT_TRUE(b.atMainMenu());
}

TEST(RecordScreen, AddingAStoredCallsignShowsAFreshRecordAndReplacesOnSave) {
  RecordSession b;
  b.pf.keys("A").line("n0call");
  b.run();
  EXPECT_EQ(b.row(6), "4. Expires on -");
  EXPECT_EQ(b.row(7), "5. Name       -");

  RecordSession c;
  // An added record starts fresh even when the callsign is already stored, so saving it drops the
  // old expiry, name, zip and location. The line keeps its place between its neighbours and is not
  // appended a second time.
  c.pf.keys("A").line("n0call").keys("SS");
  c.run();
  EXPECT_EQ(c.file(), kFirst + "C~N0CALL Q~N0HUB.#NOCAL.CA.USA.NA O~910906 \r\n" + kLast);

  RecordSession d;
  d.pf.keys("A").line("n0call").keys("Q");
  d.run();
  EXPECT_EQ(d.file(), kFile);
}

TEST(RecordScreen, DeleteRemovesTheStoredLine) {
  // At the delete question S and Y remove the record just as D does, and keys are upper-cased
  // first, so small letters count too.
  for (const char* answer : {"D", "S", "Y", "d", "y"}) {
    RecordSession b;
    b.pf.keys("E").line("N0CALL").keys("D");
    b.run();
    EXPECT_EQ(b.centred(17, "Are you sure you want to delete this file ? "),
              "Are you sure you want to delete this file ? ");
    EXPECT_EQ(b.centred(25, "<D>elete  <Q>uit"), "<D>elete  <Q>uit");
    EXPECT_EQ(b.pf.tones(), std::vector<ToneEvent>{kBell});
    EXPECT_EQ(b.file(), kFile);

    RecordSession c;
    c.pf.keys("E").line("N0CALL").keys("D").keys(answer);
    c.run();
    EXPECT_EQ(c.file(), kFirst + kLast) << answer;
    EXPECT_TRUE(c.atMainMenu()) << answer;
  }
}

TEST(RecordScreen, DeletingANeverSavedRecordWritesNothing) {
  RecordSession b;
  // KB0ML belongs to the same file, so the confirmed removal does reach the board writer with a
  // line that is not stored there. Equal contents would not reveal a needless rewrite; the inode
  // taken before the session does.
  const ino_t before = inodeOf(b.dir.file(kPath));
  b.pf.keys("A").line("KB0ML").keys("DY");
  b.run();
  EXPECT_EQ(b.file(), kFile);
  EXPECT_EQ(inodeOf(b.dir.file(kPath)), before);
  EXPECT_TRUE(b.atMainMenu());
}

TEST(RecordScreen, AnswersThatWriteNothing) {
  // After the record is shown with its name changed: "D" abandons at the
  // save confirmation; "Q"/"N" there and at the delete confirmation; "8",
  // "9" and "Q" on the record screen and at Line choice; keys that mean
  // nothing on the record screen redraw it.
  for (const char* keys : {"SD", "SQ", "SN", "DQ", "DN", "8", "9", "Q", "E8", "E9", "EQ", "0xQ"}) {
    RecordSession b;
    // The changed name makes an unwanted write visible: if one of these key sequences stored the
    // record, N~JOE would become N~Fred in the file.
    b.pf.keys("E").line("N0CALL").keys("5").line("Fred").keys(keys);
    b.run();
    EXPECT_EQ(b.file(), kFile) << keys;
    EXPECT_TRUE(b.atMainMenu()) << keys;
  }
}

TEST(RecordScreen, UnexpectedKeysRepeatTheQuestion) {
  RecordSession b;
  b.pf.keys("E").line("N0CALL").keys("5").line("Fred").keys("S").key(kKeyNothing).keys("x");
  b.run();
  EXPECT_EQ(b.centred(17, "Are you sure you wish to record this file ?"),
            "Are you sure you wish to record this file ?");
  EXPECT_EQ(b.row(7), "5. Name       - Fred");
  EXPECT_EQ(b.file(), kFile);

  RecordSession c;
  // At the confirmation 7 is not a line command; it only makes the question appear again.
  // saveRecord rings before its loop, so repeated questions stay silent.
  c.pf.keys("E").line("N0CALL").keys("D").key(kKeyNothing).keys("7");
  c.run();
  EXPECT_EQ(c.pf.tones(), std::vector<ToneEvent>{kBell});  // one bell, not one per question

  RecordSession d;
  // After two meaningless keys the question still takes its answer, and the edit made beforehand
  // is what gets stored.
  d.pf.keys("E").line("N0CALL").keys("5").line("Fred").keys("S").key(kKeyNothing).keys("xS");
  d.run();
  EXPECT_EQ(d.file(), kFirst +
                          "C~N0CALL Q~N0HUB.#NOCAL.CA.USA.NA O~910906 E~920906 N~Fred Z~12345 "
                          "L~SPRINGFIELD HILLS \r\n" +
                          kLast);
}

TEST(RecordScreen, AfterAnAbandonedDeleteSaveAsksAndStores) {
  RecordSession b;
  // Q at the delete question leads to the main menu, so the next line has to start again with E
  // and the callsign. The later S must then ask about storing and show nothing of the abandoned
  // removal.
  b.pf.keys("E").line("N0CALL").keys("DQ");
  b.pf.keys("E").line("N0CALL").keys("5").line("Fred").keys("S");
  b.run();
  EXPECT_EQ(b.centred(17, "Are you sure you wish to record this file ?"),
            "Are you sure you wish to record this file ?");
  EXPECT_EQ(b.centred(25, " <E>dit <S>ave <Q>uit "), " <E>dit <S>ave <Q>uit ");
  EXPECT_EQ(b.pf.tones(), std::vector<ToneEvent>{kBell});  // the delete's bell only

  RecordSession c;
  c.pf.keys("E").line("N0CALL").keys("DQ");
  c.pf.keys("E").line("N0CALL").keys("5").line("Fred").keys("SS");
  c.run();
  EXPECT_NE(c.file().find("N~Fred "), std::string::npos);
  // Fred is one character longer than JOE, so a file that grew by exactly one byte has had its
  // line replaced, with nothing lost or added elsewhere.
  EXPECT_EQ(c.file().size(), kFile.size() + 1);
}

TEST(RecordScreen, EditAtTheConfirmationShowsTheStoredRecord) {
  RecordSession b;
  // E at the confirmation looks the callsign up again in the file, which discards the unsaved Fred
  // and brings JOE back.
  b.pf.keys("E").line("N0CALL").keys("5").line("Fred").keys("SE");
  b.run();
  EXPECT_EQ(b.row(7), "5. Name       - JOE");
  EXPECT_EQ(b.centred(25, kRecordPrompt), kRecordPrompt);
  EXPECT_EQ(b.file(), kFile);

  // A new record never saved is not found: message, tone, Find/Edit prompt.
  RecordSession c;
  c.pf.keys("A").line("KB0ML").keys("SE");
  c.run();
  EXPECT_EQ(c.row(3), "Callsign - KB0ML is not in the WP file at N0HUB");
  EXPECT_EQ(c.pf.tones(), std::vector<ToneEvent>{kNotFoundTone});
  EXPECT_EQ(c.centred(17, kFindTitle), kFindTitle);
  EXPECT_EQ(c.file(), kFile);
}

TEST(RecordScreen, RefusedLinesShowTheirMessageAndWaitAtLineChoice) {
  struct Case {
    const char* keys;
    const char* message;
  };
  // A refused digit ends at Line choice whether it is typed on the record screen or after E, so
  // each of the three lines is tried both ways.
  const Case cases[] = {
      {"1", "Callsign can't be changed"},   {"3", "Last on can't be changed"},
      {"4", "Expires on can't be changed"}, {"E1", "Callsign can't be changed"},
      {"E3", "Last on can't be changed"},   {"E4", "Expires on can't be changed"},
  };
  for (const Case& c : cases) {
    RecordSession b;
    b.pf.keys("E").line("N0CALL").keys(c.keys);
    b.run();
    EXPECT_EQ(b.centred(17, c.message), c.message) << c.keys;
    EXPECT_EQ(b.centred(25, kLineChoice), kLineChoice) << c.keys;
    EXPECT_EQ(b.screen().row(), 25);
    // The refusal is written first and the Line choice prompt after it, so the cursor rests just
    // behind the last character of that prompt.
    EXPECT_EQ(b.screen().col(), centreColumn(static_cast<int>(kLineChoice.size())) +
                                    static_cast<int>(kLineChoice.size()));
    EXPECT_EQ(b.row(3), "1. Callsign   - N0CALL");
  }
  // "N" at Line choice shows the record again; a key that means nothing
  // asks again.
  RecordSession b;
  // Neither the empty key nor 0 is accepted at Line choice, where digits start at 1; N then goes
  // back to the record screen.
  b.pf.keys("E").line("N0CALL").keys("E").key(kKeyNothing).keys("0N");
  b.run();
  EXPECT_EQ(b.centred(25, kRecordPrompt), kRecordPrompt);
  EXPECT_EQ(b.row(17), "");
}

TEST(RecordScreen, AnotherGoesToFindWithTheRecordStillAbove) {
  RecordSession b;
  b.pf.keys("E").line("N0CALL").keys("5").line("Fred").keys("A");
  b.run();
  EXPECT_EQ(b.row(3), "1. Callsign   - N0CALL");
  EXPECT_EQ(b.row(7), "5. Name       - Fred");
  EXPECT_EQ(b.centred(17, kFindTitle), kFindTitle);
  // The "? " takes columns 25 and 26, which puts the cursor at 27. The record stays above because
  // the screen is not cleared on the way to this prompt.
  EXPECT_EQ(b.row(25), std::string(24, ' ') + "?");
  EXPECT_EQ(b.screen().row(), 25);
  EXPECT_EQ(b.screen().col(), 27);
  EXPECT_EQ(b.file(), kFile);
}

TEST(FindPrompt, NotFoundShowsTheMessageAndAsksAgain) {
  RecordSession b;
  // F opens the same prompt from the main menu as E does in the other tests.
  b.pf.keys("F").line("n0xyz");
  b.run();
  EXPECT_EQ(b.row(3), "Callsign - N0XYZ is not in the WP file at N0HUB");
  EXPECT_EQ(b.row(4), "");
  EXPECT_EQ(b.centred(17, kFindTitle), kFindTitle);
  EXPECT_EQ(b.screen().row(), 25);
  EXPECT_EQ(b.screen().col(), 27);
  EXPECT_EQ(b.pf.tones(), std::vector<ToneEvent>{kNotFoundTone});
  // The lookup left the callsign's file behind, empty.
  EXPECT_EQ(b.dir.read("WP/9Z.WP"), "");
}

TEST(FindPrompt, NotFoundMessageWithoutBoardSign) {
  BoardSettings s;
  s.boardSign = "";
  RecordSession b(s);
  b.pf.keys("E").line("N0XYZ");
  // row() would trim the closing blank of the message, so the raw cells are compared. The text up
  // to that blank has 42 characters (11 + 5 + 26); the 43rd cell shows that nothing follows it,
  // and the bar marks the end.
  b.run();
  EXPECT_EQ(b.screen().rowText(3).substr(0, 43) + "|",
            "Callsign - N0XYZ is not in the WP file at  |");
}

TEST(FindPrompt, ACallsignWithoutAFileIsNotFoundAndTouchesNothing) {
  // None of these entries maps to a White Pages file, so lookupRecord gets no path and must report
  // not found without creating anything, unlike N0XYZ, whose file is created empty.
  for (const char* typed : {"ab-c", "N0 C", "N0/", "N0\\", "..X"}) {
    RecordSession b;
    b.pf.keys("E").line(typed);
    EXPECT_EQ(b.run(), 0);
    EXPECT_TRUE(b.pf.scriptRanOut());
    EXPECT_EQ(b.row(3).substr(0, 11), "Callsign - ") << typed;
    EXPECT_NE(b.row(3).find(" is not in the WP file at N0HUB"), std::string::npos) << typed;
    EXPECT_EQ(b.pf.tones(), std::vector<ToneEvent>{kNotFoundTone}) << typed;
    EXPECT_EQ(b.centred(17, kFindTitle), kFindTitle);
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::recursive_directory_iterator(b.dir.path()))
      names.push_back(e.path().filename().string());
    // Directory iteration has no fixed order, so the names are sorted before they are compared.
    // Any stray file or folder would lengthen the list and fail the test.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"5L.WP", "PARMS.ZQ", "WP", "run"})) << typed;
  }
}

TEST(AddPrompt, ACallsignWithoutAFileIsRefusedAndAskedAgain) {
  RecordSession b;
  b.pf.keys("A").line("ab-c");
  b.run();
  EXPECT_EQ(b.centred(17, kAddTitle), kAddTitle);
  EXPECT_EQ(b.row(25), std::string(19, ' ') + "?");
  EXPECT_EQ(b.screen().col(), 22);
  EXPECT_EQ(b.pf.tones(), std::vector<ToneEvent>{kNotFoundTone});
  EXPECT_FALSE(b.dir.exists("WP/1C.WP"));

  RecordSession c;
  // The refusal leaves the Add prompt active, so a q typed there is taken as its answer and leads
  // to the main menu.
  c.pf.keys("A").line("ab-c").line("q");
  c.run();
  EXPECT_TRUE(c.atMainMenu());
  EXPECT_EQ(c.file(), kFile);
}

TEST(FindPrompt, EmptyEntryAsksAgainAndQLeaves) {
  RecordSession b;
  // Neither an empty line nor a line of blanks is looked up, hence no message and no tone; the
  // prompt just returns.
  b.pf.keys("E").line("").line("   ");
  b.run();
  EXPECT_EQ(b.centred(17, kFindTitle), kFindTitle);
  EXPECT_EQ(b.screen().row(), 25);
  EXPECT_EQ(b.screen().col(), 27);
  EXPECT_TRUE(b.pf.tones().empty());

  RecordSession c;
  c.pf.keys("E").line("").line(" q ");
  c.run();
  EXPECT_TRUE(c.atMainMenu());
}

TEST(FindPrompt, AGoesToTheAddPromptUnderTheBanner) {
  RecordSession b;
  b.pf.keys("E").line("N0CALL").keys("A").line(" a ");
  // A lone A typed at the Find prompt is a command, not a callsign. It clears the old record from
  // the screen and opens the Add prompt.
  b.run();
  EXPECT_EQ(b.row(1), std::string(9, ' ') + "Varnel V2.13A: White Pages editor");
  EXPECT_EQ(b.row(3), "");
  EXPECT_EQ(b.centred(17, kAddTitle), kAddTitle);
  EXPECT_EQ(b.screen().row(), 25);
  EXPECT_EQ(b.screen().col(), 22);

  // The new record owes nothing to the one looked up before.
  RecordSession c;
  c.pf.keys("E").line("N0CALL").keys("A").line("a").line("KB0ML");
  c.run();
  // N0CALL has values for expiry, name, zip and location, so anything carried over from it would
  // show in the last four rows.
  EXPECT_EQ(c.shownRecord(), (std::vector<std::string>{
                                 "1. Callsign   - KB0ML",
                                 "2. Home BBS   - N0HUB.#NOCAL.CA.USA.NA",
                                 "3. Last on    - 910906",
                                 "4. Expires on -",
                                 "5. Name       -",
                                 "6. Zipcode    -",
                                 "7. Location   -",
                             }));
}

TEST(AddPrompt, EmptyEntryOrQGoesToTheMainMenu) {
  // The Find prompt asks again after an empty entry; the Add prompt treats it like Q and leaves.
  for (const char* typed : {"", "  ", "q", "Q"}) {
    RecordSession b;
    b.pf.keys("A").line(typed);
    b.run();
    EXPECT_TRUE(b.atMainMenu()) << typed;
  }
}

TEST(AddPrompt, HomeBoardFromTheBoardsAddress) {
  struct Case {
    const char* hierAddr;
    const char* homeBoard;
  };
  // One dot is dropped from each end of the address, if there is one, and a single dot joins the
  // rest to the board's name. So "..#X.." becomes ".#X.", and the joining dot gives "N0HUB..#X.".
  const Case cases[] = {
      {".#NOCAL.CA.USA.NA", "N0HUB.#NOCAL.CA.USA.NA"},
      {"#NOCAL.CA.USA.NA.", "N0HUB.#NOCAL.CA.USA.NA"},
      {"", "N0HUB."},
      {"..#X..", "N0HUB..#X."},
  };
  for (const Case& c : cases) {
    BoardSettings s;
    s.boardHierAddr = c.hierAddr;
    RecordSession b(s);
    b.pf.keys("A").line("KB0ML");
    b.run();
    EXPECT_EQ(b.row(4), std::string("2. Home BBS   - ") + c.homeBoard) << c.hierAddr;
  }
}

TEST(AddPrompt, LastOnFromTheClock) {
  struct Case {
    Date date;
    const char* lastOn;
  };
  // The date is written as two digits each for year, month and day. January 5, 2000 gives
  // "000105", which checks that leading zeros are kept in all three parts.
  const Case cases[] = {
      {{1991, 9, 6}, "910906"}, {{2000, 1, 5}, "000105"}, {{2009, 12, 31}, "091231"}};
  for (const Case& c : cases) {
    RecordSession b;
    b.pf.setDate(c.date);
    b.pf.keys("A").line("KB0ML").keys("SS");
    b.run();
    EXPECT_EQ(b.file(), kFile + "C~KB0ML Q~N0HUB.#NOCAL.CA.USA.NA O~" + c.lastOn + " \r\n");
  }
}

// A platform that lets a test inject a file fault at a chosen moment of the
// script: the key kArmFault is not passed on, it arms the fault instead.
class FaultingPlatform : public ScriptedPlatform {
 public:
  // The value is above 255, so no character passed to keys() can be mistaken for it.
  static constexpr int kArmFault = 0x1FF;
  FaultingPlatform(Files& files, FaultPlan& faults, int errnoValue)
      : ScriptedPlatform(files), faults_(faults), errno_(errnoValue) {}
  // Takes the arming key out of the script, sets the fault and returns the key after it, so the
  // fault is in place before the editor acts on that key. One arming key is swallowed per call, so
  // an ordinary key has to follow it.
  int waitKey() override {
    int k = ScriptedPlatform::waitKey();
    if (k == kArmFault) {
      faults_.failAt(1, errno_);
      k = ScriptedPlatform::waitKey();
    }
    return k;
  }

 private:
  // Held by reference: it has to be the plan that the same board's Files object obeys, and it must
  // outlive the platform.
  FaultPlan& faults_;
  int errno_;
};

TEST(RecordErrors, DiskFullWhileSavingEndsTheEditorWithTheFileWhole) {
  RecordSession b;
  FaultingPlatform pf(b.files, b.faults, ENOSPC);
  pf.keys("E").line("n0call").keys("5").line("Fred").keys("S");
  // The fault is armed while the confirmation waits, after the lookup has read the file, so it
  // strikes during the save that the second S starts.
  pf.key(FaultingPlatform::kArmFault).keys("S");
  EXPECT_EQ(runEditor(pf), 1);
  EXPECT_EQ(pf.screen().rowTrimmed(24), "*** Tesmar *** ERROR # > 61");
  EXPECT_EQ(pf.screen().row(), 24);
  // The error line is 27 characters long, which leaves the cursor at column 28.
  EXPECT_EQ(pf.screen().col(), 28);
  EXPECT_EQ(pf.tones(), std::vector<ToneEvent>{kBell});
  // Written over the confirmation screen, which scrolled by one row.
  EXPECT_EQ(pf.screen().rowTrimmed(15), "  \xC9" + std::string(73, '\xCD') + "\xBB");
  EXPECT_EQ(b.file(), kFile);
}

TEST(RecordErrors, FileNotFoundDuringALookupNamesParms) {
  RecordSession b;
  FaultingPlatform pf(b.files, b.faults, ENOENT);
  // Arming comes after E, when the editor has already started, so the failure belongs to the
  // lookup and not to the reading of the settings.
  pf.keys("E").key(FaultingPlatform::kArmFault).line("N0CALL");
  EXPECT_EQ(runEditor(pf), 1);
  EXPECT_EQ(pf.screen().rowTrimmed(22), "Cant find PARMS.ZQ");
  EXPECT_EQ(pf.screen().row(), 25);
  EXPECT_EQ(pf.screen().col(), 1);
}

TEST(RecordErrors, AWhitePagesFileTooLargeIsErrorFourteen) {
  RecordSession b;
  // Grows the file to one byte more than 1 GiB (1,073,741,825 bytes) before the editor starts, so
  // the lookup meets the oversized file when it reads it whole.
  std::filesystem::resize_file(b.dir.file(kPath), (std::uintmax_t{1} << 30) + 1);
  b.pf.keys("E").line("N0CALL");
  EXPECT_EQ(b.run(), 1);
  EXPECT_EQ(b.row(23), "*** Tesmar *** ERROR # > 14Out of string space, filesize too large");
  EXPECT_EQ(b.pf.tones(), std::vector<ToneEvent>{kBell});
}

}  // namespace
}  // namespace wp
