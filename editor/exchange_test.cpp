// The exchange's runs on a board of their own: the merge of partners'
// update lines (counts, refusals, untouched lines, idempotence, the dry
// run), the announcement of this board's changes and its snapshot, the
// round trip from one board to another, and the queries.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>

#include <string>
#include <vector>

#include "common/wp_file_set.h"
#include "editor/exchange_command.h"
#include "editor/merge_check.h"
#include "testing/file_tree.h"
#include "testing/parms_zq.h"
#include "testing/reporting_platform.h"
#include "testing/temp_dir.h"

namespace wp {
namespace {

const std::string kHome = "N0HUB.#NOCAL.CA.USA.NA";

// Reads of the files whose path holds `part` fail (EIO), as a damaged
// disk would make them.
class FailingReads : public FileFaults {
 public:
  // No path in these tests holds this byte, so reads succeed until a test names a file here. It
  // must not be empty, since an empty text is found in any path.
  std::string part = "\x01";
  int beforeStep(std::string_view what, std::string_view subject) override {
    return what == "read" && subject.find(part) != std::string_view::npos ? EIO : 0;
  }
};

// A MASTER/LARGE board of N0HUB on 31 December 2026.
struct Board {
  Board() : files(dir.path(), &faults), pf(files) {
    dir.write("PARMS.ZQ", parmsZq({.wpDir = "WP\\", .fileType = 'L', .sign = "N0HUB", .hierAddr = ".#NOCAL.CA.USA.NA"}));
    dir.mkdir("WP");
    // The fixed day makes the refusals by date repeatable: 261231 is still today, 270101 is in the
    // future.
    pf.setDate(Date{2026, 12, 31});
  }
  // The file of a callsign, relative to the board.
  std::string fileOf(const std::string& call) {
    // The naming rule gives a DOS path, while TempDir is addressed with slashes. The callsign must
    // be one the rule can place, as the result is dereferenced at once.
    std::string path = *wpFileName(call, parseParms(dir.read("PARMS.ZQ")));
    for (char& c : path)
      if (c == '\\') c = '/';
    return path;
  }
  // Runs varnel with the exchange's options; the reports start afresh.
  int run(const std::vector<GivenOption>& options, bool dryRun = false) {
    pf.reports.clear();
    pf.errors.clear();
    ExchangeRequest r;
    // The options go straight into the request, without parseCommandLine or exchangeConflict, so a
    // test can give --merge-updates twice.
    for (const GivenOption& o : options) takeExchangeOption(r, o);
    return runExchange(pf, r, dryRun);
  }
  // The order of these members counts: files is built from dir and faults, and pf from files, so
  // each must be declared after what it uses.
  TempDir dir;
  FailingReads faults;
  Files files;
  ReportingPlatform pf;
};

std::string record(const std::string& call, const std::string& rest) { return "C~" + call + " " + rest + "\r\n"; }

TEST(MergeRun, CountsEachVerdictReportsEachRefusalAndKeepsUntouchedLines) {
  Board b;
  const std::string n0call = record("N0CALL", "Q~" + kHome + " O~260101 N~Joe Z~95014 L~Cupertino ");
  const std::string other = "C~K1ALL Q~W1AW.#NE N~Al \r\n";  // another program's line: not touched
  b.dir.write(b.fileOf("N0CALL"), other + n0call + "junk\r\n");
  // Well formed up to its length: the 5000 letters alone pass the limit of 4096 bytes, so the line
  // is refused for that and nothing else.
  const std::string longLine = "On 261230 K9LONG @ K9BBS.#WI zip ? Ann " + std::string(5000, 'x');
  // The lines end in CR, LF or both, and each counts once. The six update lines are 3 to 8: K9NEW
  // is added, N0CALL changed, the line of 250101 is older than the stored 260101 and so already
  // known, and 6 to 8 are refused. The header lines and "some text" are not counted.
  b.dir.write("msg.txt", "From: K9BBS\rR:261230/1200Z @:K9BBS.#WI.USA.NA\r"
                         "On 261230 K9NEW/G @ k9bbs.#wi.usa.na zip ? Ann Madison, WI\r"
                         "On 261230 N0CALL/U @ N0HUB.#NOCAL.CA.USA.NA zip ? Joseph ?\r\n"
                         "On 250101 N0CALL/U @ X0X.#X zip 1 Al There\n"
                         "On 270101 K9NEW @ K9BBS.#WI zip ? ? ?\r"
                         "On 261230 K9BAD @ K9BBS zip ? ? ?\r" +
                             longLine + "\rsome text\r");
  ASSERT_EQ(b.run({{"merge-updates", {"msg.txt"}}}), 0) << testing::PrintToString(b.pf.errors);
  EXPECT_EQ(b.pf.reports, (std::vector<std::string>{"Merged: 6 read, 1 added, 1 changed, 1 already known, 3 refused"}));
  EXPECT_EQ(b.pf.errors, (std::vector<std::string>{
                             "msg.txt:6: date after today",
                             "msg.txt:8: line longer than 4096 bytes",
                             "msg.txt:7: the check pass would reject the record: no hierarchical address",
                         }));
  // The question marks for zip and location leave the stored values alone; only the date and the
  // name change, and the lines around the record stay as they were.
  EXPECT_EQ(b.dir.read(b.fileOf("N0CALL")),
            other + record("N0CALL", "Q~" + kHome + " O~261230 N~Joseph Z~95014 L~Cupertino ") + "junk\r\n");
  EXPECT_EQ(b.dir.read(b.fileOf("K9NEW")), record("K9NEW", "Q~K9BBS.#WI.USA.NA O~261230 N~Ann L~Madison, WI "));
  EXPECT_FALSE(b.dir.exists(b.fileOf("K9BAD"))) << "a refused line makes no file";

  // Merged again: nothing changes, and no file is even rewritten.
  struct stat before{};
  ASSERT_EQ(::stat(b.dir.file(b.fileOf("N0CALL")).c_str(), &before), 0);
  const auto tree = fileTree(b.dir.path());
  ASSERT_EQ(b.run({{"merge-updates", {"msg.txt"}}}), 0);
  EXPECT_EQ(b.pf.reports, (std::vector<std::string>{"Merged: 6 read, 0 added, 0 changed, 3 already known, 3 refused"}));
  EXPECT_EQ(fileTree(b.dir.path()), tree);
  struct stat after{};
  ASSERT_EQ(::stat(b.dir.file(b.fileOf("N0CALL")).c_str(), &after), 0);
  // An equal inode shows that the file was not replaced by a new one, the equal time that it was
  // not written in place.
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
}

TEST(MergeRun, AMergedRecordIsJudgedAsTheCheckPassJudgesIt) {
  const HomeCompletion lookupFile = [](const std::string& bare) {
    return bare == "N0HUB" ? bare + ".#NOCAL.CA.USA.NA" : bare;
  };
  // The refused records show one trouble each: a tilde inside a value, which would read as a field
  // mark in the record line; a letter O where N0CALL and N0HUB have a zero; an empty home; or a
  // bare one the lookup cannot complete.
  struct Case {
    WpRecord record;
    std::optional<std::string> why;
    std::string homeAfter;
  } cases[] = {
      {{"N0CALL", "N0HUB.#NOCAL", "261230", "", "Joe", "", ""}, std::nullopt, "N0HUB.#NOCAL"},
      {{"N0CALL", "N0HUB", "261230", "", "Joe", "", ""}, std::nullopt, kHome},  // completed as the pass does
      {{"N0CALL", "K9BBS", "261230", "", "Joe", "", ""}, "no hierarchical address", "K9BBS"},
      {{"N0CALL", "N0HUB.#NOCAL", "261230", "", "J~oe", "", ""}, "bad formatting", "N0HUB.#NOCAL"},
      {{"N0CALL", "N0HUB.#NOCAL", "261230", "", "", "", "A~B"}, "bad formatting", "N0HUB.#NOCAL"},
      {{"NOCALL", "N0HUB.#NOCAL", "261230", "", "", "", ""}, "bad callsign", "N0HUB.#NOCAL"},
      {{"N0CALL", "NOHUB.#NOCAL", "261230", "", "", "", ""}, "bad QTH data", "NOHUB.#NOCAL"},
      {{"N0CALL", "", "261230", "", "", "", ""}, "bad QTH data", ""},
  };
  // The check may complete the home board in the record itself, so the cases are not const and the
  // home is compared after the call.
  for (Case& c : cases) {
    SCOPED_TRACE(formatRecordLine(c.record));
    EXPECT_EQ(checkPassRejection(c.record, lookupFile), c.why);
    EXPECT_EQ(c.record.homeBoard, c.homeAfter);
  }
}

TEST(MergeRun, ADryRunChangesNoByteAndCountsAsTheRunWould) {
  Board b;
  b.dir.write(b.fileOf("N0CALL"), record("N0CALL", "Q~" + kHome + " O~260101 N~Joe "));
  // An empty snapshot is put there so that a write by the dry run would show.
  b.dir.write("WPSENT.DAT", "");
  b.dir.write("msg.txt", "On 261230 N0CALL/U @ N0HUB.#NOCAL zip 1 Jo X\nOn 261230 K9NEW @ K9BBS.#WI zip ? ? ?\n");
  const auto tree = fileTree(b.dir.path());
  ASSERT_EQ(b.run({{"merge-updates", {"msg.txt"}}}, /*dryRun=*/true), 0);
  EXPECT_EQ(b.pf.reports, (std::vector<std::string>{"Merged: 2 read, 1 added, 1 changed, 0 already known, 0 refused"}));
  EXPECT_EQ(fileTree(b.dir.path()), tree);
  // The tree is not compared after this run, as a dry run still writes the announcement itself;
  // only the snapshot is held back.
  ASSERT_EQ(b.run({{"updates", {"out.txt"}}}, /*dryRun=*/true), 0);
  EXPECT_EQ(b.dir.read("WPSENT.DAT"), "") << "a dry run leaves the snapshot";
}

TEST(MergeRun, AnInputThatCannotBeReadEndsTheRunWithNothingWritten) {
  Board b;
  b.dir.write("msg.txt", "On 261230 K9NEW @ K9BBS.#WI zip ? ? ?\n");
  const auto tree = fileTree(b.dir.path());
  // The readable file comes first: had it been merged before the second was opened, K9NEW would be
  // on the board.
  EXPECT_EQ(b.run({{"merge-updates", {"msg.txt"}}, {"merge-updates", {"missing.txt"}}}), 1);
  EXPECT_EQ(fileTree(b.dir.path()), tree);
  ASSERT_EQ(b.pf.errors.size(), 1u);
  EXPECT_NE(b.pf.errors[0].find("53"), std::string::npos) << b.pf.errors[0];
}

TEST(Announcement, TheFirstRunTakesTheSnapshotLaterOnesAnnounceWhatAnyoneChanged) {
  Board b;
  const std::string joe = record("N0CALL", "Q~" + kHome + " O~261230 N~Joe Z~95014 L~Cupertino, CA ");
  const std::string al = record("K1ABC", "Q~W1AW.#NE.USA O~250101 E~271231 N~Al ");
  // Without a home there is nothing to put after the @ of an update line, so K2NOQ appears in none
  // of the outputs below, not even with --all.
  const std::string noHome = record("K2NOQ", "O~250101 N~Bo ");
  b.dir.write(b.fileOf("N0CALL"), joe);
  b.dir.write(b.fileOf("K1ABC"), al + noHome + al);  // a second line of one callsign does not count
  ASSERT_EQ(b.run({{"updates", {"out.txt"}}}), 0);
  EXPECT_EQ(b.dir.read("out.txt"), "");
  EXPECT_EQ(b.pf.reports, (std::vector<std::string>{"Announced: 0 records (the first run takes the snapshot)"}));
  ASSERT_EQ(b.run({{"updates", {"out.txt"}}}), 0);
  EXPECT_EQ(b.dir.read("out.txt"), "") << "nothing changed";

  // The board software rewrites a record, the editor stores a new one.
  b.dir.write(b.fileOf("K1ABC"), record("K1ABC", "Q~W1AW.#NE.USA O~261201 N~Al ") + noHome);
  // fileOf gives "WP/...": dropping three characters and putting the DOS prefix in front restores
  // the form of path the naming rule gives.
  storeRecordLine(b.files, "WP\\" + b.fileOf("K9NEW").substr(3), record("K9NEW", "Q~N0HUB.#NOCAL O~261231 "),
                  SaveKind::Store);
  ASSERT_EQ(b.run({{"updates", {"out.txt"}}}), 0);
  // N0CALL is absent because its record has not changed since the snapshot.
  EXPECT_EQ(b.dir.read("out.txt"), "On 261201 K1ABC/I @ W1AW.#NE.USA zip ? Al ?\n"
                                   "On 261231 K9NEW/U @ N0HUB.#NOCAL zip ? ? ?\n");
  ASSERT_EQ(b.run({{"updates", {"out.txt"}}}), 0);
  EXPECT_EQ(b.dir.read("out.txt"), "");

  // --all: every record that can be announced; a dry run leaves the snapshot.
  const std::string snapshot = b.dir.read("WPSENT.DAT");
  ASSERT_EQ(b.run({{"updates", {"out.txt"}}, {"all", {}}}, /*dryRun=*/true), 0);
  EXPECT_EQ(b.dir.read("out.txt"), "On 261201 K1ABC/I @ W1AW.#NE.USA zip ? Al ?\n"
                                   "On 261230 N0CALL/U @ N0HUB.#NOCAL.CA.USA.NA zip 95014 Joe Cupertino, CA\n"
                                   "On 261231 K9NEW/U @ N0HUB.#NOCAL zip ? ? ?\n");
  EXPECT_EQ(b.dir.read("WPSENT.DAT"), snapshot);
}

TEST(Announcement, BoardAMergedIntoAnEmptyBoardBGivesBWhatAWasAnnouncedAndBDoesNotAnnounceItBack) {
  Board a;
  a.dir.write(a.fileOf("N0CALL"), record("N0CALL", "Q~" + kHome + " O~261230 N~Joe Z~95014 L~Cupertino, CA "));
  // E~ has no place in an update line and the junk is no record, so neither reaches B.
  a.dir.write(a.fileOf("K1ABC"), record("K1ABC", "Q~W1AW.#NE.USA O~250101 E~271231 N~Al ") + "junk\r\n");
  ASSERT_EQ(a.run({{"updates", {"out.txt"}}, {"all", {}}}), 0);
  // Without a snapshot B's next announcement could be empty merely as a first run; the case with
  // one shows that the merge itself notes its records as already told.
  for (bool bHadASnapshot : {false, true}) {
    SCOPED_TRACE(bHadASnapshot ? "B had announced before" : "B never announced");
    Board b;
    if (bHadASnapshot) {
      ASSERT_EQ(b.run({{"updates", {"out.txt"}}}), 0);
    }
    b.dir.write("msg.txt", a.dir.read("out.txt"));
    ASSERT_EQ(b.run({{"merge-updates", {"msg.txt"}}}), 0);
    EXPECT_EQ(b.pf.reports, (std::vector<std::string>{"Merged: 2 read, 2 added, 0 changed, 0 already known, 0 refused"}));
    EXPECT_EQ(b.dir.read(b.fileOf("N0CALL")), a.dir.read(a.fileOf("N0CALL")));
    EXPECT_EQ(b.dir.read(b.fileOf("K1ABC")), record("K1ABC", "Q~W1AW.#NE.USA O~250101 N~Al "));
    ASSERT_EQ(b.run({{"updates", {"out.txt"}}}), 0);
    EXPECT_EQ(b.dir.read("out.txt"), "");
    // What B then learns itself is announced.
    b.dir.write(b.fileOf("N0CALL"), record("N0CALL", "Q~" + kHome + " O~261231 N~Joe "));
    ASSERT_EQ(b.run({{"updates", {"out.txt"}}}), 0);
    EXPECT_EQ(b.dir.read("out.txt"), "On 261231 N0CALL/U @ " + kHome + " zip ? Joe ?\n");
  }
}

TEST(NightlyExchange, EachInboxFileIsMergedOnceAndMovedAsideAFailedOneStaysTheOutboxFileIsNew) {
  Board b;
  b.dir.mkdir("inbox");
  b.dir.mkdir("inbox/merged");
  b.dir.mkdir("outbox");
  b.dir.write("inbox/a.txt", "On 261230 K9NEW @ K9BBS.#WI zip ? Ann ?\r");
  b.dir.write("inbox/bad.txt", "On 261230 K9BAD @ K9BBS.#WI zip ? Bo ?\r");
  // Takes the name a.txt in the merged directory, so the new message must go to a.txt.2 and leave
  // this one alone.
  b.dir.write("inbox/merged/a.txt", "an earlier message of the same name");
  b.faults.part = "bad.txt";
  EXPECT_EQ(b.run({{"merge-inbox", {"inbox"}}}), 1);
  EXPECT_EQ(b.pf.reports, (std::vector<std::string>{"inbox/a.txt: Merged: 1 read, 1 added, 0 changed, 0 already known, "
                                                    "0 refused"}));
  ASSERT_EQ(b.pf.errors.size(), 1u);
  // The EIO of the failed read arrives as error 57. Only the beginning of the line is compared, so
  // the words after the number stay free.
  EXPECT_EQ(b.pf.errors[0].rfind("inbox/bad.txt: left in the inbox: error 57", 0), 0u) << b.pf.errors[0];
  EXPECT_TRUE(b.dir.exists("inbox/bad.txt"));
  EXPECT_FALSE(b.dir.exists("inbox/a.txt"));
  EXPECT_EQ(b.dir.read("inbox/merged/a.txt.2"), "On 261230 K9NEW @ K9BBS.#WI zip ? Ann ?\r");
  EXPECT_EQ(b.dir.read("inbox/merged/a.txt"), "an earlier message of the same name");
  EXPECT_FALSE(b.dir.exists(b.fileOf("K9BAD")));
  // Reads work again: the file left behind is merged by the next run, while a.txt, no longer in
  // the inbox, is not.
  b.faults.part = "\x01";
  EXPECT_EQ(b.run({{"merge-inbox", {"inbox"}}}), 0);
  EXPECT_TRUE(b.dir.exists(b.fileOf("K9BAD")));
  EXPECT_TRUE(b.dir.exists("inbox/merged/bad.txt"));

  // The first announcement takes the snapshot and makes no file; a later
  // one never writes over a file of the day.
  EXPECT_EQ(b.run({{"updates-outbox", {"outbox"}}}), 0);
  EXPECT_TRUE(fileNamesIn(b.dir.file("outbox")).empty());
  b.dir.write(b.fileOf("N0CALL"), record("N0CALL", "Q~" + kHome + " O~261231 N~Joe "));
  b.dir.write("outbox/WP261231.TXT", "sent already");
  EXPECT_EQ(b.run({{"updates-outbox", {"outbox"}}}), 0);
  EXPECT_EQ(b.dir.read("outbox/WP261231.TXT"), "sent already");
  EXPECT_EQ(b.dir.read("outbox/WP261231-2.TXT"), "On 261231 N0CALL/U @ " + kHome + " zip ? Joe ?\n");
}

TEST(Queries, ListSelectsByPatternBbsAndAreaAnswersQueriesAndWritesJsonLines) {
  Board b;
  // The byte 0x94 is an o with diaeresis in code page 437: the plain list passes it through, and
  // JSON gives it as the UTF-8 bytes C3 B6.
  b.dir.write(b.fileOf("N0CALL"), record("N0CALL", "Q~" + kHome + " O~261230 N~J\x94rg Z~95014 L~Cupertino, CA "));
  b.dir.write(b.fileOf("K9ABC"), record("K9ABC", "Q~K9BBS.#WI.USA.NA N~Ann "));
  EXPECT_EQ(b.run({{"list", {}}, {"call", {"n0*"}}}), 0);
  EXPECT_EQ(b.pf.reports, (std::vector<std::string>{"N0CALL " + kHome + " J\x94rg 95014 Cupertino, CA"}));
  // Both conditions must hold: N0CALL is in USA too, but its home is not K9BBS. Case is ignored,
  // and K9ABC's absent zip and location are printed as question marks.
  EXPECT_EQ(b.run({{"list", {}}, {"area", {"usa"}}, {"at", {"k9bbs"}}}), 0);
  EXPECT_EQ(b.pf.reports, (std::vector<std::string>{"K9ABC K9BBS.#WI.USA.NA Ann ? ?"}));
  // A question mark stands for one character, so "9?" does not match 95014, and the empty
  // selection gives status 1.
  EXPECT_EQ(b.run({{"list", {}}, {"zip", {"9?"}}}), 1);
  EXPECT_TRUE(b.pf.reports.empty());
  EXPECT_EQ(b.run({{"list", {}}, {"json", {}}, {"call", {"N0CALL"}}}), 0);
  EXPECT_EQ(b.pf.reports, (std::vector<std::string>{
                              "{\"callsign\":\"N0CALL\",\"homeBoard\":\"N0HUB.#NOCAL.CA.USA.NA\",\"lastOn\":\"261230\","
                              "\"expires\":\"\",\"name\":\"J\xc3\xb6rg\",\"zip\":\"95014\",\"location\":\"Cupertino, CA\"}"}));

  std::string message = "Subject: WP query\rk9abc qth?\rW1XYZ QTH?\rwhat is this\r";
  // Makes 102 queries with the two above: K9ABC, W1XYZ and 98 of these are answered, which fills
  // reports 0 to 99, and the notice follows as report 100.
  for (int i = 0; i < 100; ++i) message += "N0CALL QTH?\n";
  b.dir.write("q.txt", message);
  const auto tree = fileTree(b.dir.path());
  EXPECT_EQ(b.run({{"answer-queries", {"q.txt"}}}), 0);
  ASSERT_EQ(b.pf.reports.size(), 101u);
  EXPECT_EQ(b.pf.reports[0], "K9ABC K9BBS.#WI.USA.NA Ann ? ?");
  EXPECT_EQ(b.pf.reports[1], "W1XYZ not on file");
  EXPECT_EQ(b.pf.reports[99], "N0CALL " + kHome + " J\x94rg 95014 Cupertino, CA");
  EXPECT_EQ(b.pf.reports[100], "More than 100 queries: the rest were not answered");
  EXPECT_EQ(fileTree(b.dir.path()), tree) << "a query writes nothing, and makes no file";
}

}  // namespace
}  // namespace wp
