/*
 * Pins the words of the error table, the exact bytes of a log entry, and what the handler leaves
 * on the screen, the speaker and the disk. The text checks are plain calls; the handler checks run
 * sorterError on a scripted platform over a temporary directory and then read back the screen, the
 * tones and ERROR.LOG. Expected logs are built with errorLogEntry itself, so they rely on the test
 * that spells an entry out byte by byte.
 */
#include "testing/fault_plan.h"
#include "sorter/sorter_error.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "platform/files/files.h"
#include "testing/scripted_platform.h"
#include "testing/temp_dir.h"

namespace wp {
namespace {

const std::string kDashes(66, '-');

TEST(SorterErrorText, TableHasTheSixtyThreeNumbersAndNoOthers) {
  EXPECT_EQ(errorText(1), "NEXT without FOR");
  EXPECT_EQ(errorText(14), "Out of string space");
  EXPECT_EQ(errorText(53), "File NOT found");
  EXPECT_EQ(errorText(61), "Disk full");
  EXPECT_EQ(errorText(69), "Communication-buffer overflow");
  EXPECT_EQ(errorText(75), "Path/File access error");
  EXPECT_EQ(errorText(76), "Path not found");
  EXPECT_EQ(errorText(86), "Duplicate value for unique index");
  EXPECT_EQ(errorText(88), "Database needs repair");

  const std::string withoutText[] = {"0",  "20", "21", "22", "23", "28", "31", "32", "34", "36",
                                     "39", "41", "49", "60", "65", "66", "77", "79", "89", "255"};
  for (const std::string& n : withoutText) EXPECT_EQ(errorText(std::stoi(n)), "") << n;
  EXPECT_EQ(errorText(-53), "");

  // The lists above only sample the table. This sweep counts every number with words from -5 to
  // 1000, so an entry added or lost elsewhere in that range changes the total.
  int numbered = 0;
  for (int n = -5; n <= 1000; ++n) numbered += errorText(n).empty() ? 0 : 1;
  EXPECT_EQ(numbered, 63);
}

TEST(SorterErrorLog, EntryHasFiveLinesWithCrLf) {
  EXPECT_EQ(errorLogEntry(53, "SORT.WP"),
            "*** Morvalin *** Execution error # 53\r\n\r\n\r\nLast file opened SORT.WP\r\n" +
                kDashes + "\r\n");
  // Without a name the fourth line is left out.
  EXPECT_EQ(errorLogEntry(7, ""), "*** Morvalin *** Execution error # 7\r\n\r\n\r\n" + kDashes + "\r\n");
}

// Members are built in the order written: files needs the directory's path and the address of
// faults, and platform needs files. Reordering them would hand out references to members not yet
// built.
struct HandlerSession {
  TempDir dir;
  FaultPlan faults;
  Files files{dir.path(), &faults};
  ScriptedPlatform platform{files};
};

TEST(SorterErrorHandler, ShowsTheNumberRingsAndAppendsOneEntryPerError) {
  struct Case {
    int number;
    const char* row12;  // from column 12, trailing blanks removed
  } cases[] = {
      {20, "Execution Error # 20"},  // no text: the line ends after the two blanks
      {53, "Execution Error # 53  File NOT found"},
      {61, "Execution Error # 61  Disk full"},
  };
  HandlerSession s;
  std::string log;
  for (const Case& c : cases) {
    s.platform.screen().locate(3, 3);
    s.platform.screen().write("left over");
    sorterError(s.platform, c.number, "WP\\0A.WP");
    const ScreenModel& screen = s.platform.screen();
    EXPECT_EQ(screen.rowTrimmed(12), std::string(11, ' ') + c.row12);
    // rowTrimmed cannot show blanks at the end of a row, so the raw row is read too: from column
    // 12, the 20 characters of "Execution Error # 20" and then two blanks. The 20 holds only for
    // numbers of two digits.
    EXPECT_EQ(screen.rowText(12).substr(11, 22), std::string(c.row12).substr(0, 20) + "  ");
    EXPECT_EQ(screen.rowTrimmed(3), "") << "the screen is cleared first";
    EXPECT_EQ(screen.row(), 13);
    EXPECT_EQ(s.platform.tones().back(), (ToneEvent{0, 0})) << "the bell";
    log += errorLogEntry(c.number, "WP\\0A.WP");
    EXPECT_EQ(s.dir.read("ERROR.LOG"), log) << "one more entry, the earlier ones kept";
  }
  EXPECT_EQ(s.platform.tones().size(), 3u);
}

TEST(SorterErrorHandler, AFailingLogIsNamedOnceAndNotHandledAgain) {
  HandlerSession s;
  s.dir.mkdir("ERROR.LOG");  // a directory where the log should be: every append fails
  sorterError(s.platform, 61, "WP\\0A.WP");
  const ScreenModel& screen = s.platform.screen();
  EXPECT_EQ(screen.rowTrimmed(12), std::string(11, ' ') + "Execution Error # 61  Disk full");
  // Row 12 keeps the error passed in, 61, while row 14 carries the log's own failure, 75.
  EXPECT_EQ(screen.rowTrimmed(14),
            std::string(11, ' ') + "ERROR.LOG not written: Execution Error # 75  Path/File access error");
  EXPECT_EQ(s.platform.tones().size(), 1u) << "one bell: the handler ran once";

  // An injected full disk at the log's first step: the same, with 61 twice.
  HandlerSession t;
  // Step 1 is the first file operation of the session, and here that belongs to the log. A new
  // session is needed because the first one has a directory named ERROR.LOG.
  t.faults.failAt(1, ENOSPC);
  sorterError(t.platform, 61, "");
  EXPECT_EQ(t.platform.screen().rowTrimmed(14),
            std::string(11, ' ') + "ERROR.LOG not written: Execution Error # 61  Disk full");
  EXPECT_FALSE(t.dir.exists("ERROR.LOG"));
}

}  // namespace
}  // namespace wp
