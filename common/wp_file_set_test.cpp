/*
 * Pins down, byte for byte, how a callsign is mapped to its file, how a record is written and read
 * as one tagged text line, and how such a line is stored in or removed from a file. The early
 * tests call pure functions on names and texts. The StoreRecordLineTest fixture then runs the same
 * edits on real files in a temporary directory. Closing blanks, CR and LF are part of the expected
 * values, since lines are found, compared and replaced as raw bytes.
 */
#include "common/wp_file_set.h"

#include <gtest/gtest.h>

#include <string>

#include <sys/stat.h>

#include "platform/system/dos_error.h"
#include "testing/temp_dir.h"

namespace wp {
namespace {

// The defaults let a test give just the leading fields. The braces fill WpRecord by position, so
// this parameter order has to stay in step with the order of its members.
WpRecord rec(std::string callsign, std::string homeBoard = "", std::string lastOn = "", std::string expires = "",
             std::string name = "", std::string zip = "", std::string location = "") {
  return WpRecord{callsign, homeBoard, lastOn, expires, name, zip, location};
}

// "S" selects the small format with one group per letter, "L" and the empty type the large one
// with ten.
ParmsConfig format(const char* type, const char* dir = "") {
  ParmsConfig p;
  p.wpFileType = type;
  p.wpDir = dir;
  return p;
}

// The samples sit on the edges of the ranges. Digits share group 0, A and B share 1, and from C on
// three letters make a group, so C to E is 2 and U to W is 8. X and what follows it up to 'z' is
// 9, punctuation such as '[' included, while '{' has no group again.
TEST(WpFileName, GroupTable) {
  struct Case {
    unsigned char c;
    std::optional<char> group;
  } cases[] = {
      {'0', '0'}, {'9', '0'}, {'A', '1'}, {'B', '1'}, {'C', '2'}, {'E', '2'}, {'F', '3'}, {'H', '3'},
      {'I', '4'}, {'K', '4'}, {'L', '5'}, {'N', '5'}, {'O', '6'}, {'Q', '6'}, {'R', '7'}, {'T', '7'},
      {'U', '8'}, {'W', '8'}, {'X', '9'}, {'Z', '9'}, {'[', '9'}, {'`', '9'}, {'a', '9'}, {'z', '9'},
      {' ', {}},  {'-', {}},  {'/', {}},  {':', {}},  {'@', {}},  {'{', {}},  {127, {}},  {200, {}},
      {0, {}},    {'.', {}},
  };
  // The cast prints the failing byte as a number; streamed as a character, a 0 or 200 would be
  // unreadable in the message.
  for (const Case& c : cases) EXPECT_EQ(fileGroup(c.c), c.group) << int(c.c);
}

// The next-to-last character picks the group and the last one becomes the letter: N0CAPR has P,
// group 6, and R, hence 6R.WP. The small format writes 0 for the group but still refuses a
// character that has none. A callsign of one character serves as both, so K gives 4K.WP.
TEST(WpFileName, BothFormats) {
  struct Case {
    const char* callsign;
    std::optional<std::string> large;
    std::optional<std::string> small;
  } cases[] = {
      {"N0CAPR", "6R.WP", "0R.WP"},
      {"W17R", "0R.WP", "0R.WP"},
      {"KXR", "9R.WP", "0R.WP"},
      {"KYR", "9R.WP", "0R.WP"},
      {"KZR", "9R.WP", "0R.WP"},
      {"KAR", "1R.WP", "0R.WP"},
      {"KBR", "1R.WP", "0R.WP"},
      {"K", "4K.WP", "0K.WP"},
      {"7", "07.WP", "07.WP"},
      {"N0CA5", "15.WP", "05.WP"},
      {"A.", "1..WP", "0..WP"},
      // Next-to-last character without a group: no file in either format.
      {"K-R", {}, {}},
      {"K R", {}, {}},
      {"K/R", {}, {}},
      {"K@R", {}, {}},
      {"-", {}, {}},
      {"", {}, {}},
      // A last character that would leave wpDir or make no plain name.
      {"KA/", {}, {}},
      {"KA\\", {}, {}},
      {"KA\t", {}, {}},
      {"KA\x7f", {}, {}},
      {"KA\x1b", {}, {}},
      {"/", {}, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(wpFileName(c.callsign, format("L")), c.large) << c.callsign;
    EXPECT_EQ(wpFileName(c.callsign, format("S")), c.small) << c.callsign;
  }
  // The explicit length 3 keeps the NUL in the view. Without it the literal would end after "KA",
  // which is a good name (4A.WP), and the test would check something else.
  EXPECT_EQ(wpFileName(std::string_view("KA\0", 3), format("L")), std::nullopt);
  // An empty file type is the MASTER/LARGE format; wpDir is put in front verbatim.
  EXPECT_EQ(wpFileName("N0CAPR", format("", "C:\\BBS\\WP\\")), "C:\\BBS\\WP\\6R.WP");
  // No separator is added between the two parts, so a wpDir meant as a directory has to bring its
  // own closing backslash.
  EXPECT_EQ(wpFileName("N0CAPR", format("S", "WP")), "WP0R.WP");
}

TEST(VisitingOrder, LettersThenGroups) {
  const auto large = visitingOrder(format("L", "D\\"));
  // 26 letters times 10 groups. The group runs fastest, so index 10 is the first file of the
  // second letter, 0B.WP.
  ASSERT_EQ(large.size(), 260u);
  EXPECT_EQ(large.front().path, "D\\0A.WP");
  EXPECT_EQ(large[1].path, "D\\1A.WP");
  EXPECT_EQ(large[9].path, "D\\9A.WP");
  EXPECT_EQ(large[10].path, "D\\0B.WP");
  EXPECT_EQ(large.back().path, "D\\9Z.WP");
  EXPECT_EQ(large.back().letter, 'Z');
  EXPECT_EQ(large.back().group, '9');

  // The second argument is the letter to start from. X leaves three letters, with one group each
  // in the small format; Z in the large format below leaves one letter with ten groups.
  const auto small = visitingOrder(format("S"), 'X');
  ASSERT_EQ(small.size(), 3u);
  EXPECT_EQ(small[0].path, "0X.WP");
  EXPECT_EQ(small[1].path, "0Y.WP");
  EXPECT_EQ(small[2].path, "0Z.WP");
  EXPECT_EQ(groupsOf(format("S")), "0");
  EXPECT_EQ(groupsOf(format("")), "0123456789");
  EXPECT_EQ(visitingOrder(format("L"), 'Z').size(), 10u);
}

// The fields come in the fixed order C Q O E N Z L, and an empty one leaves no tag behind. The
// blank after the last value stays in front of the CR, because findRecord needs a blank after the
// callsign even when C is the only field.
TEST(Record, FormatsOnlyNonEmptyFieldsEachClosedByABlank) {
  WpRecord r{"N0CALL", "N0HUB.#NOCAL.CA.USA.NA", "910906", "", "JOE", "", "SPRINGFIELD HILLS"};
  EXPECT_EQ(formatRecordLine(r), "C~N0CALL Q~N0HUB.#NOCAL.CA.USA.NA O~910906 N~JOE L~SPRINGFIELD HILLS \r\n");
  EXPECT_EQ(formatRecordLine(rec("K1ABC")), "C~K1ABC \r\n");
  WpRecord all{"K1ABC", "W1AW.CT", "900101", "991231", "ANN", "06111", "NEWINGTON"};
  EXPECT_EQ(formatRecordLine(all), "C~K1ABC Q~W1AW.CT O~900101 E~991231 N~ANN Z~06111 L~NEWINGTON \r\n");
}

TEST(Record, ParsesWhatItFormats) {
  const WpRecord records[] = {
      {"N0CALL", "N0HUB.#NOCAL.CA.USA.NA", "910906", "", "JOE", "", "SPRINGFIELD HILLS"},
      rec("K1ABC"),
      {"K1ABC", "W1AW.CT", "900101", "991231", "ANN", "06111", "NEW  TOWN  CT"},
  };
  for (const WpRecord& r : records) {
    // The neighbours catch reading across line ends: a parse that strayed into the first line
    // would give the bare K1ABC record the name X. The callsign OTHER also forces findRecord to
    // return an offset other than 0.
    const std::string text = "C~OTHER N~X \r\n" + formatRecordLine(r) + "C~LAST \r\n";
    const auto at = findRecord(text, r.callsign);
    ASSERT_TRUE(at);
    EXPECT_EQ(parseRecord(text, *at), r) << r.callsign;
  }
}

// A name ends at its first blank, so SMITH stands in the line under no tag and is lost once the
// parsed record is formatted again. A location may hold blanks because it runs to the end of the
// record text.
TEST(Record, NameWithTwoWordsComesBackAsItsFirstWord) {
  WpRecord r{"K1ABC", "", "", "", "JOHN SMITH", "", ""};
  const std::string line = formatRecordLine(r);
  EXPECT_EQ(line, "C~K1ABC N~JOHN SMITH \r\n");
  const WpRecord back = parseRecord(line, 0);
  EXPECT_EQ(back.name, "JOHN");
  EXPECT_EQ(back.location, "");
  EXPECT_EQ(formatRecordLine(back), "C~K1ABC N~JOHN \r\n");
}

TEST(Record, RecordTextEndsBeforeTheLf) {
  const std::string text = "C~A1A Q~X.Y \r\nC~B2B L~END OF FILE";
  EXPECT_EQ(recordTextAt(text, 0), "C~A1A Q~X.Y \r");
  // The first line has 12 characters with its closing blank, then CR and LF, so the second starts
  // at offset 14. Having no LF, it runs to the end of the text.
  EXPECT_EQ(recordTextAt(text, 14), "C~B2B L~END OF FILE");
}

// The missing CR and LF do not hide the record. The location loses its closing blank on parsing,
// and formatRecordLine puts it back together with the line end.
TEST(Record, LastLineWithoutLineEnd) {
  const std::string text = "C~A1A \r\nC~K1ABC Q~W1AW.CT N~ANN L~TWO WORDS ";
  const auto at = findRecord(text, "K1ABC");
  ASSERT_TRUE(at);
  const WpRecord r = parseRecord(text, *at);
  EXPECT_EQ(r, (WpRecord{"K1ABC", "W1AW.CT", "", "", "ANN", "", "TWO WORDS"}));
  // Storing it replaces the last line and adds nothing else.
  EXPECT_EQ(applyRecordLine(text, formatRecordLine(r), SaveKind::Store), "C~A1A \r\n" + formatRecordLine(r));
}

TEST(Record, TrailingControlsTrimmedExceptCallsignAndHome) {
  // Controls inside a value up to its blank: kept in C and Q, trimmed in O E N Z.
  const std::string text = "C~K1\x01 Q~H.B\t O~900101\x02 E~1\x1f N~ANN\r Z~06111\x7f L~PLACE \t\r \r\n";
  const WpRecord r = parseRecord(text, 0);
  EXPECT_EQ(r.callsign, "K1\x01");
  EXPECT_EQ(r.homeBoard, "H.B\t");
  EXPECT_EQ(r.lastOn, "900101");
  EXPECT_EQ(r.expires, "1");
  EXPECT_EQ(r.name, "ANN");
  EXPECT_EQ(r.zip, "06111\x7f");  // 127 is not a control character here
  // The raw value is PLACE followed by a mix of blanks, a TAB and CRs. Blanks and controls are
  // stripped together; dropping just one kind would stop at the first of the other.
  EXPECT_EQ(r.location, "PLACE");
}

TEST(Record, TagWithoutBlankRunsToTheEndOfTheRecordText) {
  // Lines written by another program may leave the last field unclosed.
  struct Case {
    const char* text;
    // A value that is not closed by a blank loses the CR behind it, in C and Q as well, although
    // those two keep a control that stands before a closing blank.
    WpRecord record;
  } cases[] = {
      {"C~K1ABC\r\n", rec("K1ABC")},
      {"C~K1ABC Q~W1AW.CT\r\nC~NEXT \r\n", rec("K1ABC", "W1AW.CT")},
      {"C~K1ABC N~ANN\r\n", rec("K1ABC", "", "", "", "ANN")},
      {"C~K1ABC Z~06111", rec("K1ABC", "", "", "", "", "06111")},
      {"C~K1ABC O~900101\t\r\n", rec("K1ABC", "", "900101")},
  };
  for (const Case& c : cases) EXPECT_EQ(parseRecord(c.text, 0), c.record) << c.text;
}

TEST(Record, TagsFoundAnywhereInTheRecordText) {
  // The first occurrence of each tag decides, even inside another value.
  const WpRecord r = parseRecord("C~K1ABC L~N~BOB Z~1 \r\n", 0);
  EXPECT_EQ(r.name, "BOB");
  EXPECT_EQ(r.zip, "1");
  // L takes everything to the end of the record text, tags included. BOB and 1 therefore appear
  // twice here, as name and zip and again as part of the location.
  EXPECT_EQ(r.location, "N~BOB Z~1");
}

TEST(FindRecord, MatchesTheWholeCallsignOnly) {
  // Four near misses for K1ABC: one character too many, the first one missing, the last one
  // missing, and lower case. The match needs C~ in front, a blank behind and the same letter case.
  const std::string text = "C~K1ABCD N~LONGER \r\nC~1ABC N~SUFFIX \r\nC~K1AB N~SHORTER \r\nC~k1abc N~LOWER \r\n";
  EXPECT_FALSE(findRecord(text, "K1ABC"));
  EXPECT_FALSE(findRecord(text, "K1A"));
  const std::string withIt = text + "C~K1ABC N~ANN \r\nC~K1ABC N~SECOND \r\n";
  const auto at = findRecord(withIt, "K1ABC");
  ASSERT_TRUE(at);
  EXPECT_EQ(parseRecord(withIt, *at).name, "ANN");
  // The first line also begins with C~K1AB, but a D follows where the blank has to be, so the
  // search goes on to the third line.
  EXPECT_EQ(findRecord(withIt, "K1AB"), withIt.find("C~K1AB N~SHORTER"));
  EXPECT_FALSE(findRecord("", "K1ABC"));
  EXPECT_FALSE(findRecord("C~K1ABC", "K1ABC"));  // no blank after it
}

// The line passed in supplies the key, its text up to and including the first blank: C~B2B and a
// blank for both b and b2. The first place where the key occurs decides, and the old line's
// remaining fields play no part, so Remove with b2 takes out b.
TEST(ApplyRecordLine, StoreAndRemoveByteExact) {
  const std::string a = "C~A1A N~ANN \r\n";
  const std::string b = "C~B2B N~BOB L~TOWN \r\n";
  const std::string c = "C~C3C \r\n";
  const std::string b2 = "C~B2B N~BOBBY L~NEW TOWN \r\n";
  const std::string file = a + b + c;
  // Cases are kept as whole texts so that each byte around the edit is checked too. A line without
  // a blank is its own key and then has to match a whole line: C~E5E leaves both C~E5EX and XC~E5E
  // alone.
  struct Case {
    const char* what;
    std::string text;
    std::string line;
    SaveKind kind;
    std::string expected;
  } cases[] = {
      {"replace in the middle", file, b2, SaveKind::Store, a + b2 + c},
      {"replace first", file, "C~A1A \r\n", SaveKind::Store, "C~A1A \r\n" + b + c},
      {"append when absent", file, "C~D4D \r\n", SaveKind::Store, file + "C~D4D \r\n"},
      // The last line gets its line end, so the new record is not glued on.
      {"append to a text without line end", "C~A1A L~X", "C~D4D \r\n", SaveKind::Store, "C~A1A L~X\r\nC~D4D \r\n"},
      {"append after a lone CR", "C~A1A \r", "C~D4D \r\n", SaveKind::Store, "C~A1A \r\nC~D4D \r\n"},
      {"store into empty", "", b, SaveKind::Store, b},
      {"remove in the middle", file, b2, SaveKind::Remove, a + c},
      {"remove last", file, c, SaveKind::Remove, a + b},
      {"remove absent", file, "C~D4D \r\n", SaveKind::Remove, file},
      {"remove from empty", "", b, SaveKind::Remove, ""},
      {"remove the only record", b, b, SaveKind::Remove, ""},
      {"first of two with the same key", a + b + c + b, b2, SaveKind::Store, a + b2 + c + b},
      {"remove first of two", b + a + b, b, SaveKind::Remove, a + b},
      // Found inside another line: that line's head keeps its line end.
      {"remove a key found inside a line", "N~X C~B2B Q~Y\r\n" + c, b, SaveKind::Remove, "N~X \r\n" + c},
      {"last line without line end", a + "C~B2B N~BOB", b2, SaveKind::Store, a + b2},
      {"other lines carried along", "; header\r\n" + b + "junk\r\n", b2, SaveKind::Store, "; header\r\n" + b2 + "junk\r\n"},
      {"longer callsign untouched", "C~B2BX \r\n" + b, b2, SaveKind::Store, "C~B2BX \r\n" + b2},
      {"raw key removes the first word's line", "C~X~Y N~Q \r\n" + a, "C~X~Y ", SaveKind::Remove, a},
      {"empty line matches nothing", file, "", SaveKind::Remove, file},
      {"line without blank is its own key", file + "C~E5E\r\n", "C~E5E\r\n", SaveKind::Remove, file},
      {"line without blank does not cut others", "C~E5EX \r\nXC~E5E\r\n", "C~E5E", SaveKind::Remove, "C~E5EX \r\nXC~E5E\r\n"},
      {"line without blank replaced as a whole line", a + "C~E5E\r\n" + c, "C~E5E\r\n", SaveKind::Store, a + "C~E5E\r\n" + c},
  };
  for (const Case& k : cases) {
    const std::string out = applyRecordLine(k.text, k.line, k.kind);
    EXPECT_EQ(out, k.expected) << k.what;
  }
  // The new length is the old length less the old line plus the new one.
  EXPECT_EQ(applyRecordLine(file, b2, SaveKind::Store).size(), file.size() - b.size() + b2.size());
}

// The line sought has the form recordTextAt returns, with its CR but without the LF. A match has
// to begin at a line start and end with its own CR or at the end of the text; an LF right after it
// is removed as well. Unlike applyRecordLine this compares the full line, not the key.
TEST(WithoutExactLine, OnlyTheWholeLineAtALineStart) {
  const std::string a = "C~A1A Q~W1AW.CT \r\n", b = "C~B2B N~ANN \r\n";
  struct Case {
    const char* what;
    std::string text, line;
    // No value means the line was not found, which is distinct from a text that became empty.
    std::optional<std::string> expected;
  } cases[] = {
      {"first line, its LF with it", a + b, "C~A1A Q~W1AW.CT \r", b},
      {"last line", a + b, "C~B2B N~ANN \r", a},
      {"a CR-ended line without its LF", "C~A1A \rC~B2B \r", "C~A1A \r", "C~B2B \r"},
      {"only the first of two equal lines", b + a + b, "C~B2B N~ANN \r", a + b},
      {"the same text inside a line is passed over", "X" + b + b, "C~B2B N~ANN \r", "X" + b},
      {"a line that only starts so is not it", a + b, "C~B2B N~ANN", std::nullopt},
      {"a last piece without CR ends at the text's end", a + "C~B2B", "C~B2B", a},
      {"a last piece that is not at the end", a + "C~B2BX", "C~B2B", std::nullopt},
      {"a piece of LF-ended lines, whole", a + "C~X \nC~Y ", "C~X \nC~Y ", a},
      {"not there", a + b, "C~Z9Z \r", std::nullopt},
      {"an empty line is never found", a + b, "", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(withoutExactLine(c.text, c.line), c.expected) << c.what;
}

class StoreRecordLineTest : public ::testing::Test {
 protected:
  // The inode number identifies the file itself, so a test can tell a rewritten file from an
  // untouched one even when the content is equal. EXPECT is used because gtest's ASSERT macros
  // need a function returning void, and the zeroed struct gives a defined result if stat fails.
  ino_t inode(const std::string& name) {
    struct stat st {};
    EXPECT_EQ(::stat(dir.file(name).c_str(), &st), 0);
    return st.st_ino;
  }
  TempDir dir;
  // Has to stay below `dir`: members are built in the order of declaration, and this one takes its
  // path from `dir`.
  Files files{dir.path()};
};

TEST_F(StoreRecordLineTest, ReadingAMissingFileCreatesItEmpty) {
  EXPECT_EQ(readWpFile(files, "0R.WP"), "");
  EXPECT_TRUE(dir.exists("0R.WP"));
  // The length 10 counts 8 bytes of record line plus the NUL and the 0x1A. Without it the string
  // would stop at the NUL, and the check that bytes after the line survive reading would be lost.
  dir.write("1A.WP", std::string("C~K1A \r\n\0\x1a", 10));
  EXPECT_EQ(readWpFile(files, "1A.WP"), std::string("C~K1A \r\n\0\x1a", 10));
}

TEST_F(StoreRecordLineTest, StoresIntoMissingFileAndReplaces) {
  const std::string line = formatRecordLine(rec("K1ABC", "W1AW.CT"));
  storeRecordLine(files, "1C.WP", line, SaveKind::Store);
  EXPECT_EQ(dir.read("1C.WP"), line);
  // By wpFileName this callsign belongs in 9Z.WP, yet it is stored in 1C.WP as asked.
  // storeRecordLine does not check the path against the line, so picking the file is up to the
  // caller.
  const std::string other = "C~N0XYZ \r\n";
  storeRecordLine(files, "1C.WP", other, SaveKind::Store);
  EXPECT_EQ(dir.read("1C.WP"), line + other);
  const std::string changed = formatRecordLine(rec("K1ABC", "W1AW.CT", "", "", "ANN"));
  storeRecordLine(files, "1C.WP", changed, SaveKind::Store);
  EXPECT_EQ(dir.read("1C.WP"), changed + other);
  storeRecordLine(files, "1C.WP", changed, SaveKind::Remove);
  EXPECT_EQ(dir.read("1C.WP"), other);
  storeRecordLine(files, "1C.WP", other, SaveKind::Remove);
  // Removing the last record leaves an empty file; the file itself is not deleted.
  EXPECT_TRUE(dir.exists("1C.WP"));
  EXPECT_EQ(dir.read("1C.WP"), "");
}

TEST_F(StoreRecordLineTest, RemovingAnAbsentKeyDoesNotRewriteTheFile) {
  const std::string content = "C~A1A \r\nC~B2B \r\n";
  dir.write("1B.WP", content);
  // A rewrite replaces the file by a new one; leaving it alone keeps it.
  const auto before = inode("1B.WP");
  // The key is absent, so the edited text equals the one already on disk and no write follows. The
  // repeated Store below is skipped for the same reason.
  storeRecordLine(files, "1B.WP", "C~Z9Z \r\n", SaveKind::Remove);
  EXPECT_EQ(inode("1B.WP"), before);
  EXPECT_EQ(dir.read("1B.WP"), content);
  storeRecordLine(files, "1B.WP", "C~A1A \r\n", SaveKind::Store);  // the same line again
  EXPECT_EQ(inode("1B.WP"), before);
  storeRecordLine(files, "1B.WP", "C~A1A N~ANN \r\n", SaveKind::Store);
  EXPECT_NE(inode("1B.WP"), before);
  EXPECT_EQ(dir.read("1B.WP"), "C~A1A N~ANN \r\nC~B2B \r\n");
  // Reading creates a missing file, so even a Remove that finds nothing leaves an empty 0Q.WP
  // behind.
  storeRecordLine(files, "0Q.WP", "C~Z9Z \r\n", SaveKind::Remove);
  EXPECT_TRUE(dir.exists("0Q.WP"));
  EXPECT_EQ(dir.read("0Q.WP"), "");
}

TEST_F(StoreRecordLineTest, RemovingAnExactLineRewritesOnlyWhenItIsThere) {
  const std::string content = "C~A1A \r\nC~B2B \r\n";
  dir.write("1B.WP", content);
  const auto before = inode("1B.WP");
  removeExactLine(files, "1B.WP", "C~B2B");  // a key, not the line
  removeExactLine(files, "1B.WP", "");
  EXPECT_EQ(inode("1B.WP"), before);
  EXPECT_EQ(dir.read("1B.WP"), content);
  // The CR belongs to the line to match and the LF does not, yet both go. The bare key C~B2B above
  // matched nothing because its line continues with a blank.
  removeExactLine(files, "1B.WP", "C~A1A \r");
  EXPECT_EQ(dir.read("1B.WP"), "C~B2B \r\n");
  removeExactLine(files, "0Q.WP", "");
  EXPECT_FALSE(dir.exists("0Q.WP")) << "an empty line reads no file";
}

TEST_F(StoreRecordLineTest, FilesBeyondTheDesignSizeAreKeptWhole) {
  std::string big;
  // The counter makes each callsign different, so the key of the tail line occurs just once. The
  // loop tests the size before adding, so the text ends at 40000 bytes or slightly more and the
  // record to replace lies behind that point.
  for (int i = 0; big.size() < 40000; ++i) big += "C~K" + std::to_string(i) + "X L~SOMEWHERE FAR AWAY \r\n";
  const std::string tail = "C~LAST9X N~END \r\n";
  dir.write("0X.WP", big + tail);
  EXPECT_EQ(readWpFile(files, "0X.WP"), big + tail);
  const std::string line = "C~LAST9X N~FINAL \r\n";
  storeRecordLine(files, "0X.WP", line, SaveKind::Store);
  EXPECT_EQ(dir.read("0X.WP"), big + line);
}

// The directory is made as "wp" and configured as WP with a backslash, so `files` has to resolve
// both the letter case and the separator. wpFileType keeps its default, which gives the
// small-format name 0C.WP and not 1C.WP.
TEST_F(StoreRecordLineTest, WorksThroughWpDir) {
  dir.mkdir("wp");
  ParmsConfig p;
  p.wpDir = "WP\\";
  const auto path = wpFileName("K1ABC", p);
  ASSERT_TRUE(path);
  storeRecordLine(files, *path, "C~K1ABC \r\n", SaveKind::Store);
  EXPECT_EQ(dir.read("wp/0C.WP"), "C~K1ABC \r\n");
}

// A missing file is created on reading, but a missing directory is not: both calls throw, and
// nothing is left on disk.
TEST_F(StoreRecordLineTest, MissingDirectoryIsAnError) {
  EXPECT_THROW(readWpFile(files, "NODIR\\1A.WP"), DosError);
  EXPECT_THROW(storeRecordLine(files, "NODIR\\1A.WP", "C~K1A \r\n", SaveKind::Store), DosError);
  EXPECT_FALSE(dir.exists("NODIR"));
}

}  // namespace
}  // namespace wp
