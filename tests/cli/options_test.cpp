// The programs' options: usage errors (status 2, the usage line on standard
// error), --help and --version (status 0, on standard output), -C, and
// `varnel --find` found and not found.

#include <gtest/gtest.h>

#include "tests/cli/cli_support.h"

namespace wp::cli_test {
namespace {

TEST(Options, UsageErrorsHelpAndVersion) {
  TempDir dir;
  const std::string board = copyDemo(dir, "board");
  const auto before = tree(board);
  // Each case is one run of a program on the same board. Among the dates, 921301 has a month 13
  // and 9201 is too short, while 791231 is well formed and refused only for lying in the future.
  const struct {
    const char* program;
    std::vector<std::string> args;
    int status;
    const char* outStarts;  // nullptr: nothing on standard output
    const char* errHas;     // nullptr: nothing on standard error
  } cases[] = {
      {MORVALIN, {"--bogus"}, 2, nullptr, "Usage: morvalin"},
      {MORVALIN, {"--batch", "extra"}, 2, nullptr, "unexpected argument extra"},
      {MORVALIN, {"--help"}, 0, "Usage: morvalin", nullptr},
      {MORVALIN, {"--version"}, 0, "morvalin ", nullptr},
      {VARNEL, {"--purge-older-than", "30", "--purge-before", "920101"}, 2, nullptr, "one pass at a time"},
      {VARNEL, {"--keep", "A", "--change-home", "W6BBS", "N6NEW"}, 2, nullptr, "one pass at a time"},
      // Only what was typed is named.
      {VARNEL, {"--purge-older-than", ""}, 2, nullptr, "varnel: --purge-older-than \"\" (no age limit) goes with a pass"},
      {VARNEL, {"--fill", "--purge-older-than", ""}, 2, nullptr,
       "varnel: --fill, --purge-older-than \"\" (no age limit) go with a pass"},
      {VARNEL, {"--find", ""}, 2, nullptr, "varnel: --find takes a callsign, not an empty text"},
      {VARNEL, {"--find", "  "}, 2, nullptr, "varnel: --find takes a callsign"},
      {VARNEL, {"--purge-before", "9201"}, 2, nullptr, "Usage: varnel"},
      {VARNEL, {"--purge-before", "921301"}, 2, nullptr, "YYMMDD"},
      {VARNEL, {"--purge-before", "791231"}, 2, nullptr, "after today"},  // 2079
      {VARNEL, {"--purge-older-than", "ten"}, 2, nullptr, "number of days"},
      {VARNEL, {"--keep", "A", "--delete", "B"}, 2, nullptr, "do not go together"},
      {VARNEL, {"--keep", "1", "--keep", "2", "--keep", "3", "--keep", "4", "--keep", "5", "--keep", "6"}, 2, nullptr,
       "at most five"},
      {VARNEL, {"--change-home", "W6BBS"}, 2, nullptr, "missing argument"},
      {VARNEL, {"--dry-run"}, 2, nullptr, "varnel: --dry-run goes with a pass"},
      {VARNEL, {"--find"}, 2, nullptr, "missing argument"},
      {VARNEL, {"--find", "KB6ABA", "--check"}, 2, nullptr, "--find goes with no other option"},
      {VARNEL, {"--help"}, 0, "Usage: varnel", nullptr},
      {VARNEL, {"--version"}, 0, "varnel ", nullptr},
  };
  for (const auto& c : cases) {
    // The whole command line goes into the trace, so a failure names the case it came from.
    std::string shown = c.program;
    for (const std::string& a : c.args) shown += " " + a;
    SCOPED_TRACE(shown);
    const ProgramRun run = runProgram(c.program, c.args, board, dir);
    EXPECT_EQ(run.status, c.status) << run.err;
    if (c.outStarts) {
      // rfind with position 0 looks only at the start of the text, so this is a test for a prefix.
      EXPECT_EQ(run.out.rfind(c.outStarts, 0), 0u) << run.out;
    } else {
      EXPECT_EQ(run.out, "");
    }
    if (c.errHas) {
      // The expected words may stand anywhere in the message, and the usage line is asked for
      // separately, so a case cannot pass on the usage line alone unless that is what it names.
      EXPECT_NE(run.err.find(c.errHas), std::string::npos) << run.err;
      EXPECT_NE(run.err.find("Usage: "), std::string::npos) << "the usage line follows: " << run.err;
    } else {
      EXPECT_EQ(run.err, "");
    }
  }
  // Compared inside EXPECT_TRUE, so a failure does not print the bytes of every file on the board.
  EXPECT_TRUE(tree(board) == before) << "no option run touched the board";
  // The table checks only how the version line starts; here the whole of it must match the package
  // version.
  const ProgramRun version = runProgram(VARNEL, {"--version"}, board, dir);
  EXPECT_EQ(version.out, "varnel " + std::string(VARNEL_PACKAGE_VERSION) + "\n");
  // A directory that cannot be entered is a failure of the run, status 1, and not a usage error,
  // status 2.
  const ProgramRun nowhere = runProgram(MORVALIN, {"--batch"}, dir.file("no-such-board"), dir);
  EXPECT_EQ(nowhere.status, 1);
  EXPECT_NE(nowhere.err.find("cannot change to"), std::string::npos) << nowhere.err;
}

TEST(Options, FindPrintsTheRecordsFieldsOrEndsWithStatusOne) {
  TempDir dir;
  const std::string board = copyDemo(dir, "board");
  const auto before = tree(board);
  // Small letters and blanks around the callsign must not matter: the record is found and printed
  // under KD6FET.
  const ProgramRun found = runProgram(VARNEL, {"--find", " kd6fet "}, board, dir);
  EXPECT_EQ(found.status, 0) << found.err;
  // The whole output is compared, so the names of the fields, their order and the line ends are
  // all fixed by this test.
  EXPECT_EQ(found.out,
            "callsign: KD6FET\nhomeBoard: K7NET.#WWA.WA.USA.NA\nlastOn: 910730\nexpires: 920730\n"
            "name: BELLA\nzip: 98201\nlocation: EVERETT\n");
  EXPECT_EQ(found.err, "");
  // KX6FET ends in ET like KD6FET and so belongs to the same file: the lookup reads it and finds
  // no such record. W1AW covers the lookup whose file is absent. Both must end alike.
  for (const char* missing : {"KX6FET", "W1AW"}) {  // a file that exists (as KD6FET's), one that does not
    SCOPED_TRACE(missing);
    const ProgramRun notFound = runProgram(VARNEL, {"--find", missing}, board, dir);
    EXPECT_EQ(notFound.status, 1);
    EXPECT_EQ(notFound.out, "");
    // The message goes to standard error and standard output stays empty, so a script reading the
    // fields gets none for an unknown callsign.
    EXPECT_EQ(notFound.err, "varnel: Callsign - " + std::string(missing) + " is not in the WP file at N0HUB\n");
  }
  // Checked after both misses, since looking in an absent file is where one might be created.
  EXPECT_TRUE(tree(board) == before) << "a lookup writes nothing, not even an empty file";
  // Here the program runs in the directory above the board, which has no PARMS.ZQ of its own. The
  // callsign is one that the board does hold, so the failure comes from the missing settings and
  // not from the lookup.
  const ProgramRun noParms = runProgram(VARNEL, {"--find", "KD6FET"}, dir.path(), dir);
  EXPECT_EQ(noParms.status, 1);
  EXPECT_NE(noParms.err.find("ERROR # 53"), std::string::npos) << noParms.err;
}

}  // namespace
}  // namespace wp::cli_test
