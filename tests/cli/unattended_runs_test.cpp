// The unattended runs of the built programs, without a terminal (standard
// input /dev/null, output to files), against the same runs through the
// screens: `morvalin --batch` leaves the files a run continued with "C"
// leaves, and each of varnel's passes the files (and VARNEL.REJ) of the same
// pass through the maintenance menu with "all" answers, printing the
// records that pass reports; --dry-run changes no byte and prints the same.

#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <map>

#include "testing/wp_set_generator.h"
#include "common/days_before.h"
#include "editor/editor.h"
#include "platform/unattended_platform.h"
#include "platform/files/files.h"
#include "sorter/sorter.h"
#include "sorter/sorter_error.h"
#include "testing/real_limits.h"
#include "tests/cli/cli_support.h"

namespace wp::cli_test {
namespace {

// The figures of a summary line, without the time taken.
std::string figures(const std::string& line) { return line.substr(0, line.find(", in ")); }

TEST(MorvalinBatch, LeavesTheFilesOfARunThroughTheScreens) {
  for (const bool generated : {false, true}) {
    SCOPED_TRACE(generated ? "a generated full set" : "the demo board");
    TempDir dir;
    std::string screens, batch;
    if (generated) {
      for (const char* name : {"screens", "batch"}) {
        dir.write(std::string(name) + "/PARMS.ZQ", ";ZQWPAG_DIR=WP\\\r\n;WP_FILE_TYPE=L\r\n");
        dir.mkdir(std::string(name) + "/WP");
        generateLargeSet(dir.file(std::string(name) + "/WP"));
      }
      screens = dir.file("screens");
      batch = dir.file("batch");
    } else {
      screens = copyDemo(dir, "screens");
      batch = copyDemo(dir, "batch");
    }
    const auto before = tree(batch);
    Files files(screens);
    ReportingPlatform pf(files);
    ReportingPlatform* shown = &pf;
    pf.key('C');
    ASSERT_EQ(runSorter(pf), 0);

    const ProgramRun run = runProgram(MORVALIN, {"--batch"}, batch, dir);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_TRUE(tree(batch) == tree(screens)) << "the same White Pages files, WPDUPE.DAT and SORT.WP";
    if (generated) {
      EXPECT_FALSE(tree(batch) == before) << "the set was sorted";
    }
    ASSERT_EQ(run.lines().size(), 1u) << run.out;
    ASSERT_EQ(shown->reports.size(), 1u);
    EXPECT_EQ(figures(run.lines()[0]), figures(shown->reports[0]));
    EXPECT_EQ(run.lines()[0].rfind("Checked and sorted ", 0), 0u) << run.out;
    EXPECT_EQ(run.lines()[0].substr(run.lines()[0].size() - 2), " s") << run.out;
  }
}

TEST(MorvalinBatch, ErrorsEndWithStatusOneAndTheirLogEntry) {
  const struct {
    const char* what;
    void (*spoil)(const std::string& board);
    const char* stderrLine;
    std::string log;  // "": no ERROR.LOG, as on the screens
    bool fullDisk;
  } cases[] = {
      {"no PARMS.ZQ", [](const std::string& b) { fs::remove(b + "/PARMS.ZQ"); }, "Cant find PARMS.ZQ\n", "", false},
      {"a missing White Pages directory", [](const std::string& b) { fs::remove_all(b + "/Wp"); },
       "Execution error # 76 Path not found, last file opened WP\\0A.WP\n", errorLogEntry(76, "WP\\0A.WP"), false},
      {"a full disk", [](const std::string& b) { generateLargeSet(b + "/Wp"); }, nullptr, "", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const std::string board = copyDemo(dir, "board");
    c.spoil(board);
    const auto before = tree(board);
    ProgramRun run;
    if (c.fullDisk) {
      // The file-size limit of a real process: a write past 4 KiB fails as a
      // full disk does (EFBIG, error 61); the full-size files cannot be
      // sorted, the log entry and the error line still fit.
      FileSizeLimit limit(4096);
      run = runProgram(MORVALIN, {"--batch"}, board, dir);
    } else {
      run = runProgram(MORVALIN, {"--batch"}, board, dir);
    }
    EXPECT_EQ(run.status, 1) << run.out << run.err;
    EXPECT_EQ(run.out, "");
    if (c.stderrLine) {
      EXPECT_EQ(run.err, c.stderrLine);
    } else {
      EXPECT_EQ(run.err.rfind("Execution error # 61 Disk full, last file opened ", 0), 0u) << run.err;
    }
    if (c.fullDisk) {
      const std::string log = slurp(board + "/ERROR.LOG");
      EXPECT_EQ(log.rfind("*** Morvalin *** Execution error # 61\r\n", 0), 0u) << log;
      for (const auto& [name, bytes] : before)
        if (name.rfind("Wp/", 0) == 0) {
          EXPECT_EQ(slurp(board + "/" + name), bytes) << name << " is whole";
        }
    } else if (c.log.empty()) {
      EXPECT_FALSE(fs::exists(board + "/ERROR.LOG"));
      EXPECT_TRUE(tree(board) == before) << "nothing touched";
    } else {
      EXPECT_EQ(slurp(board + "/ERROR.LOG"), c.log);
    }
  }
}

// ---- varnel's passes --------------------------------------------------------

// An error ends an unattended activity with status 1 and one line on
// standard error naming what failed. A board whose White Pages directory is
// gone (moved, its file system not mounted) is such an error for every
// activity, not an empty set checked in success; nothing is created.
TEST(VarnelPasses, ErrorsEndWithStatusOneAndNameWhatFailed) {
  const struct {
    std::vector<std::string> options;
    void (*spoil)(const std::string& board);
    const char* stderrLine;
  } cases[] = {
      {{"--check"}, [](const std::string& b) { fs::remove_all(b + "/Wp"); },
       "varnel: ERROR # 76 Path not found [no White Pages directory WP\\]\n"},
      {{"--purge-older-than", "30", "--dry-run"}, [](const std::string& b) { fs::remove_all(b + "/Wp"); },
       "varnel: ERROR # 76 Path not found [no White Pages directory WP\\]\n"},
      {{"--find", "N0HUB"}, [](const std::string& b) { fs::remove_all(b + "/Wp"); },
       "varnel: ERROR # 76 Path not found [no White Pages directory WP\\]\n"},
      {{"--check"}, [](const std::string& b) { fs::remove(b + "/PARMS.ZQ"); },
       "varnel: Cant find PARMS.ZQ (ERROR # 53 File NOT found) [open ./PARMS.ZQ: No such file or directory]\n"},
      // A missing input is named as itself, not taken for the configuration.
      {{"--merge-updates", "NO-SUCH-MESSAGE"}, [](const std::string&) {},
       "varnel: ERROR # 53 File NOT found [open ./NO-SUCH-MESSAGE: No such file or directory]\n"},
      // No option: the screens, which need a terminal.
      {{}, [](const std::string&) {},
       "varnel: This program runs on a terminal: standard input and output must be one.\n"},
      {{"--check"},
       [](const std::string& b) {
         std::ofstream(b + "/VARNEL.REJ").flush();
         fs::permissions(b + "/VARNEL.REJ", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
       },
       "varnel: ERROR # 70 Permission denied [read-only ./VARNEL.REJ]\n"},
      // Settings anyone may write are trusted by no one.
      {{"--check"},
       [](const std::string& b) { fs::permissions(b + "/PARMS.ZQ", fs::perms::others_write, fs::perm_options::add); },
       "varnel: ERROR # 70 Permission denied [./PARMS.ZQ may be written by any user: not trusted]\n"},
      // A FIFO is refused by what it is, never waited on.
      {{"--check"}, [](const std::string& b) { ASSERT_EQ(::mkfifo((b + "/VARNEL.REJ").c_str(), 0666), 0); },
       "varnel: ERROR # 75 Path/File access error [a FIFO, not a file: ./VARNEL.REJ]\n"},
      {{"--find", "KD6FET"},
       [](const std::string& b) { fs::resize_file(b + "/Wp/2T.WP", (std::uintmax_t{1} << 30) + 1); },
       "varnel: ERROR # 14 Out of string space [too large ./Wp/2T.WP]\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE((c.options.empty() ? std::string("no option") : c.options.front()) + " " + c.stderrLine);
    TempDir dir;
    const std::string board = copyDemo(dir, "board");
    c.spoil(board);
    const auto before = tree(board);
    const ProgramRun run = runProgram(VARNEL, c.options, board, dir);
    EXPECT_EQ(run.status, 1) << run.out << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, c.stderrLine);
    auto after = tree(board);
    after.erase("Wp/VARNEL.LCK");  // the board lock, made at the first write
    EXPECT_TRUE(after == before) << "nothing changed";
  }
}


std::string typed(std::string_view text) { return std::string(text) + "\r"; }

// A pass's report adds up: every line but the last is "ACTION SUBJECT:
// reason", the last the summary, whose count of each action is the number
// of lines of that action printed above it.
void expectReportAddsUp(const std::vector<std::string>& lines) {
  ASSERT_FALSE(lines.empty());
  std::map<std::string, int> printed;
  for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
    const std::string& line = lines[i];
    const std::size_t blank = line.find(' '), colon = line.find(": ");
    ASSERT_TRUE(blank != std::string::npos && colon != std::string::npos && blank < colon) << line;
    EXPECT_EQ(line.find(' ', blank + 1), colon + 1) << "one word for the subject: " << line;
    ++printed[line.substr(0, blank)];
  }
  const std::string& summary = lines.back();
  ASSERT_EQ(summary.rfind("summary: records: ", 0), 0u) << summary;
  const struct {
    const char* action;
    const char* counted;
  } counts[] = {{"rejected", " rejected"}, {"purged", " purged"},   {"filtered", " filtered"},
                {"repaired", " repaired"}, {"changed", " changed"}, {"filled", " filled"},
                {"deleted", " deleted"},   {"left", " left busy"}};
  int listed = 0;
  for (const auto& c : counts) {
    const std::size_t at = summary.find(c.counted);
    ASSERT_NE(at, std::string::npos) << c.counted << " in " << summary;
    const std::size_t digits = summary.rfind(' ', at - 1) + 1;
    EXPECT_EQ(std::stoi(summary.substr(digits, at - digits)), printed[c.action]) << c.action << ": " << summary;
    listed += printed[c.action];
  }
  EXPECT_EQ(listed, static_cast<int>(lines.size()) - 1) << "no line of another action";
}

// The check pass on the demo board: one line per record acted on, its
// record line once when it left its file, and the summary.
TEST(VarnelPasses, TheCheckPassOfTheDemoBoardReportsEachRecordActedOnOnce) {
  TempDir dir;
  const std::string board = copyDemo(dir, "board");
  const ProgramRun run = runProgram(VARNEL, {"--check"}, board, dir);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  const std::vector<std::string> expected = {
      "rejected N6JQE: bad formatting [C~N6JQE Q~N0HUB.#NOCAL.CA.USA.NA O~910522 N~JOEZ~01234 L~MODESTO]",
      "rejected NOCALL: bad callsign [C~NOCALL Q~N0HUB.#NOCAL.CA.USA.NA O~910301 N~TOM L~MODESTO]",
      "rejected KC6VAN: bad home BBS HUB [C~KC6VAN Q~HUB O~910612 N~PAUL L~CERES]",
      "repaired KB6ZZT: home BBS W6BBS completed to W6BBS.#SOCAL.CA.USA.NA",
      "rejected WA6QRX: home BBS K9LOST not in the lookup file [C~WA6QRX Q~K9LOST O~911012 N~RAY L~MANTECA]",
      "summary: records: 4 rejected, 0 purged, 0 filtered, 1 repaired, 0 changed, 0 filled, 34 passed; "
      "files: 32 read, 0 deleted, 0 left busy",
  };
  EXPECT_EQ(run.lines(), expected);
  expectReportAddsUp(run.lines());
  // What went to the reject file is what the report says left the files.
  const std::string rejects = slurp(board + "/VARNEL.REJ");
  for (const char* call : {"N6JQE", "NOCALL", "KC6VAN", "WA6QRX"})
    EXPECT_NE(rejects.find(std::string("C~") + call + " "), std::string::npos) << call;
}

struct PassCase {
  const char* what;
  std::vector<std::string> options;
  std::string menuKeys;  // from the main menu: the maintenance menu, the dialog, "all" answers
};

const PassCase kPassCases[] = {
    {"check pass", {"--check"}, "cba"},
    {"date purge", {"--purge-before", "920101"}, "cd" + typed("920101") + "y"},
    {"keep filter", {"--keep", "#nocal", "--keep", "k7net"}, "cfk" + typed("#nocal") + typed("k7net") + typed("d") + "y"},
    {"delete filter", {"--delete", "modesto"}, "cfd" + typed("modesto") + typed("d") + "y"},
    {"home change", {"--change-home", "w6bbs", "n6new.#socal.ca.usa.na"},
     "ch" + typed("w6bbs") + typed("n6new.#socal.ca.usa.na") + "y"},
};

TEST(VarnelPasses, EachLeavesTheFilesOfTheSamePassThroughTheMenu) {
  // The purge by age: DAYS before today (the real clock, as the program's)
  // is 15 December 1991, typed into the dialog. No record of the demo was
  // last on that day or the next, so a midnight passing between the two
  // runs changes nothing.
  Files noFiles(".");
  UnattendedPlatform clock(noFiles);
  const Date today = clock.today();
  namespace chr = std::chrono;
  const long days = (chr::sys_days(chr::year(today.year) / today.month / today.day) -
                     chr::sys_days(chr::year(1991) / 12 / 15)).count();
  ASSERT_EQ(yymmddDaysBefore(today, days), "911215");
  std::vector<PassCase> cases(std::begin(kPassCases), std::end(kPassCases));
  cases.push_back({"date purge by age", {"--check", "--purge-older-than", std::to_string(days)},
                   "cd" + typed("911215") + "y"});
  // A century back lies before 1981: the earliest date a board holds.
  cases.push_back({"date purge by the longest age", {"--purge-older-than", "36524"}, "cd" + typed("810101") + "y"});
  for (const PassCase& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const std::string menu = copyDemo(dir, "menu");
    const std::string unattended = copyDemo(dir, "unattended");
    const std::string dry = copyDemo(dir, "dry");
    const auto before = tree(dry);

    Files files(menu);
    ReportingPlatform pf(files);
    pf.setDate(today);
    pf.keys(c.menuKeys);
    runEditor(pf);
    ASSERT_TRUE(pf.scriptRanOut()) << "the pass ran to its end and the main menu waited";
    ASSERT_FALSE(pf.reports.empty());

    const ProgramRun run = runProgram(VARNEL, c.options, unattended, dir);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_TRUE(tree(unattended) == tree(menu)) << "the same White Pages files and VARNEL.REJ";
    EXPECT_TRUE(fs::exists(unattended + "/VARNEL.REJ"));
    std::vector<std::string> expected;
    for (const std::string& line : pf.reports) expected.push_back(asPrinted(line));
    EXPECT_EQ(run.lines(), expected) << "the verdicts of the same pass, then the summary";
    EXPECT_GT(run.lines().size(), 1u);
    expectReportAddsUp(run.lines());

    std::vector<std::string> options = c.options;
    options.push_back("--dry-run");
    const ProgramRun dryRun = runProgram(VARNEL, options, dry, dir);
    EXPECT_EQ(dryRun.status, 0) << dryRun.err;
    EXPECT_TRUE(tree(dry) == before) << "a dry run changes no byte";
    std::vector<std::string> dryExpected = expected;
    dryExpected.back() += "; dry run, nothing written";
    EXPECT_EQ(dryRun.lines(), dryExpected) << "the same records";
  }
}

// --upkeep FILE: the pass of the options its settings stand for, the file
// named as given (an escaped "-", "\x2d", is no escape here); a file that
// is not there is no age limit; one that cannot be read is status 1, named
// with its line, and the board is not touched.
TEST(VarnelPasses, UpkeepRunsThePassItsSettingsFileAsksFor) {
  TempDir dir;
  const std::string settings = dir.file("srv-bbs-my\\x2dboard.conf");
  const struct {
    const char* what;
    const char* text;  // nullptr: no file
    std::vector<std::string> sameAs;
  } cases[] = {
      {"no file", nullptr, {"--check"}},
      {"an age limit", "# the board\nPURGE_OLDER_THAN_DAYS=36524\n", {"--purge-older-than", "36524"}},
      {"an age limit of a day", "PURGE_OLDER_THAN_DAYS=1\n", {"--purge-older-than", "1"}},
      {"an empty age limit", "PURGE_OLDER_THAN_DAYS=\n", {"--check"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(settings);
    if (c.text) std::ofstream(settings) << c.text;
    const std::string upkeep = copyDemo(dir, std::string("upkeep ") + c.what);
    const std::string options = copyDemo(dir, std::string("options ") + c.what);
    const ProgramRun byFile = runProgram(VARNEL, {"--upkeep", settings}, upkeep, dir);
    const ProgramRun byOptions = runProgram(VARNEL, c.sameAs, options, dir);
    EXPECT_EQ(byFile.status, 0) << byFile.err;
    EXPECT_EQ(byFile.out, byOptions.out);
    EXPECT_TRUE(tree(upkeep) == tree(options));
  }
  const std::pair<const char*, const char*> bad[] = {
      {"PURGE_OLDER_THEN_DAYS=30\n", "line 1: no setting named PURGE_OLDER_THEN_DAYS"},
      {"PURGE_OLDER_THAN_DAYS=ten\n", "PURGE_OLDER_THAN_DAYS is a number of days up to 36524, not ten"},
  };
  for (const auto& [text, message] : bad) {
    SCOPED_TRACE(text);
    std::ofstream(settings) << text;
    const std::string board = copyDemo(dir, "bad");
    const auto before = tree(board);
    const ProgramRun run = runProgram(VARNEL, {"--upkeep", settings}, board, dir);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "varnel: " + settings + ": " + message + "\n");
    EXPECT_TRUE(tree(board) == before);
    fs::remove_all(board);
  }
}

// --fill against the menu's "All" at the first fill offer, with the demo's
// callbook service (the built callbookd on the demo's licence archives)
// answering both.
TEST(VarnelPasses, FillIsTheFillOffersAllAnswer) {
  TempDir dir;
  const std::string menu = copyDemo(dir, "menu");
  const std::string unattended = copyDemo(dir, "unattended");
  const std::string run = dir.file("run");
  fs::create_directories(run);
  fs::permissions(run, fs::perms::owner_all);
  ChildProcess service(CALLBOOKD, {std::string(DEMO_BOARD) + "/callbook"}, {"XDG_RUNTIME_DIR=" + run, "SAMAPI="},
                       dir.file("callbookd.err"));
  // Answering once its start-up line is out: the socket comes before the
  // table, and a call made while it loads would find no callbook yet.
  const auto answering = [&] { return slurp(dir.file("callbookd.err")).find("; identifier ") != std::string::npos; };
  for (int i = 0; i < 60000 / 10 && !answering(); ++i) service.wait(10);
  ASSERT_TRUE(answering()) << slurp(dir.file("callbookd.err"));

  Files files(menu);
  ReportingPlatform pf(files);
  pf.setEnv("XDG_RUNTIME_DIR", run);
  pf.keys("cba");  // the check pass from A ...
  // ... and "All" at the first offer to fill blanks (a key the pause between
  // records never sees: only the offer's wait takes it).
  pf.keyAfterLineEnds('a', ~std::uint64_t{0});
  runEditor(pf);
  ASSERT_TRUE(pf.scriptRanOut());

  const std::string dry = copyDemo(dir, "dry");
  const auto before = tree(dry);
  const std::vector<std::string> env = {"XDG_RUNTIME_DIR=" + run, "SAMAPI="};
  const ProgramRun fill = runProgram(VARNEL, {"--check", "--fill"}, unattended, dir, env);
  EXPECT_EQ(fill.status, 0) << fill.err;
  EXPECT_TRUE(tree(unattended) == tree(menu)) << "the same White Pages files, VARNEL.REJ and FIND.NOT";
  std::vector<std::string> expected;
  for (const std::string& line : pf.reports) expected.push_back(asPrinted(line));
  EXPECT_EQ(fill.lines(), expected) << "the verdicts of the same pass";
  expectReportAddsUp(fill.lines());
  int filled = 0;
  for (const std::string& line : fill.lines()) filled += line.rfind("filled ", 0) == 0;
  EXPECT_GT(filled, 0) << fill.out;

  // The dry run asks the callbook the same and writes no FIND.NOT line.
  const ProgramRun dryFill = runProgram(VARNEL, {"--check", "--fill", "--dry-run"}, dry, dir, env);
  EXPECT_EQ(dryFill.status, 0) << dryFill.err;
  EXPECT_TRUE(tree(dry) == before) << "a dry run changes no byte";
  expected.back() += "; dry run, nothing written";
  EXPECT_EQ(dryFill.lines(), expected);
}

// --fill where no callbook answers (a run as another user looks in that
// user's runtime directory): the pass still runs, and says where it looked.
TEST(VarnelPasses, FillWithoutACallbookSaysWhereItLooked) {
  TempDir dir;
  const std::string board = copyDemo(dir, "unattended");
  const std::string run = dir.file("run");
  fs::create_directories(run);
  fs::permissions(run, fs::perms::owner_all);
  const ProgramRun fill = runProgram(VARNEL, {"--check", "--fill"}, board, dir, {"XDG_RUNTIME_DIR=" + run, "SAMAPI="});
  EXPECT_EQ(fill.status, 0) << fill.err;
  EXPECT_NE(fill.err.find("--fill: no callbook answers at " + run + "/int2f/"), std::string::npos) << fill.err;
}

}  // namespace
}  // namespace wp::cli_test
