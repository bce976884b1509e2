/*
 * Loads small files written to a temporary directory and looks at the table and the report that
 * come back. The tests cover which of several lines for a call sign wins, within a file and across
 * files, and that a missing file fails the load. One reading in a single piece serves as the
 * reference for readings split among workers and pieces, which must give the same entries.
 */
#include "callbook/en_dat_loader.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/dos_error.h"
#include "testing/temp_dir.h"

namespace wp {
namespace {

std::string enLine(const std::string& call, const std::string& first, const std::string& city,
                   const std::string& state = "IL", const std::string& zip = "62701",
                   const std::string& type = "L") {
  return "EN|1|||" + call + "|" + type + "|L1|X|" + first + "|Q|DOE|||||1 MAIN ST|" + city + "|" +
         state + "|" + zip + "||||0001|I||||||";
}

// The marker tells a call sign that is not in the table from one stored with an empty name, as
// K1EEE is below.
std::string nameOf(const CallbookTable& t, const std::string& call) {
  const auto e = t.find(call);
  return e ? std::string(e->name) : "<none>";
}

TEST(EnDatLoader, LaterLinesAndLaterFilesWinButContactsNeverOverrideTheLicensee) {
  TempDir dir;
  dir.write("EN.dat", enLine("K1AAA", "FIRST", "A") + "\n" +    //
                          enLine("K1BBB", "BOB", "B") + "\r\n" +  //
                          enLine("K1AAA", "SECOND", "A") + "\n" +  // a later line wins
                          enLine("K1CCC", "CAROL", "C") + "\n" +
                          enLine("K1CCC", "AGENT", "C", "IL", "1", "CE") + "\n" +  // contact
                          enLine("K1DDD", "CONTACT", "D", "IL", "1", "CL") + "\n" +
                          enLine("K1DDD", "DAVE", "D") + "\n" +  // licensee over contact
                          "\n" + enLine("", "NOBODY", "X") + "\n" + "EN|9|||K1EEE");
  dir.write("update.dat", enLine("K1BBB", "ROBERT", "B") + "\r\n" +
                              enLine("k1fff", "frank", "f") + "\r\n");
  LoadReport report;
  // The order of the paths decides: with update.dat first, K1BBB would come out as BOB.
  const CallbookTable t = loadCallbook({dir.file("EN.dat"), dir.file("update.dat")}, &report);
  EXPECT_EQ(nameOf(t, "K1AAA"), "SECOND");
  EXPECT_EQ(nameOf(t, "K1BBB"), "ROBERT");  // the update file overrides the full file
  EXPECT_EQ(nameOf(t, "K1CCC"), "CAROL");
  EXPECT_EQ(nameOf(t, "K1DDD"), "DAVE");
  EXPECT_EQ(nameOf(t, "K1EEE"), "");  // a last line without line end and few fields
  EXPECT_EQ(nameOf(t, "K1FFF"), "FRANK");
  EXPECT_EQ(nameOf(t, "k1fff"), "FRANK");
  EXPECT_EQ(nameOf(t, "K1ZZZ"), "<none>");
  EXPECT_EQ(t.size(), 6u);
  // Ten lines in the first file and two in the second. The empty line and the one without a call
  // sign are counted here but are not entries, which leaves 10.
  EXPECT_EQ(report.lines, 12u);
  EXPECT_EQ(report.entries, 10u);
}

// The two letters alone tell the 120 call signs apart: 132 gives j = 12 and W2MA, the same as 12
// and 252.
std::string callOf(int i) {
  const int j = i % 120;  // each call sign comes back two or three times
  return "W" + std::to_string(j % 10) + std::string(1, char('A' + j % 26)) +
         std::string(1, char('A' + j / 26));
}

// Pieces and workers split the file anywhere, inside lines, inside a CR LF,
// on a line end: the table must come out as from one reader of the whole,
// the same lines winning.
TEST(EnDatLoader, SplittingTheFileAnywhereGivesTheSameTable) {
  TempDir dir;
  std::string content;
  for (int i = 0; i < 300; ++i) {
    const std::string call = callOf(i);
    content += enLine(call, "N" + std::to_string(i), "CITY" + std::to_string(i % 7), "TX",
                      std::to_string(10000 + i) + "1234", i % 7 == 0 ? "CL" : "L");
    content += i % 3 == 0 ? "\r\n" : "\n";
    if (i % 17 == 0) content += "\n";
  }
  content += enLine("W9END", "LAST", "ENDING");  // no line end
  dir.write("EN.dat", content);

  // The whole file fits in one piece of 1 MiB, so no line is cut and one worker sees them in
  // order.
  const CallbookTable whole =
      loadCallbook({dir.file("EN.dat")}, nullptr, {.threads = 1, .pieceBytes = 1 << 20});
  ASSERT_EQ(whole.size(), 121u);
  EXPECT_EQ(whole.find(callOf(12))->name, "N132");  // lines 12 L, 132 L, 252 contact
  EXPECT_EQ(whole.find(callOf(7))->name, "N247");   // lines 7 contact, 127 L, 247 L
  struct Split {
    unsigned threads;
    std::size_t piece;
    std::int64_t perWorker;
  };
  // With one byte per worker the thread count alone sets the number of workers. Lines are nearly
  // 80 bytes long, so pieces of 1, 7 and 64 bytes cut every full line, while 97 and 500 can also
  // hold whole ones.
  for (const Split s : {Split{1, 1, 1}, Split{3, 7, 1}, Split{7, 64, 1}, Split{16, 500, 1},
                        Split{4, 97, 1000}}) {
    SCOPED_TRACE("threads " + std::to_string(s.threads) + " piece " + std::to_string(s.piece));
    LoadReport report;
    const CallbookTable split = loadCallbook(
        {dir.file("EN.dat")}, &report,
        {.threads = s.threads, .pieceBytes = s.piece, .bytesPerWorker = s.perWorker});
    EXPECT_EQ(split.size(), whole.size());
    // The 300 lines, an empty one after each i divisible by 17 (0 to 289), and W9END. A line lost
    // or read twice where two stretches meet would change the sum.
    EXPECT_EQ(report.lines, 300u + 18u + 1u);
    for (int i = 0; i < 120; ++i) {
      const std::string call = callOf(i);
      const auto a = whole.find(call);
      const auto b = split.find(call);
      ASSERT_TRUE(a && b) << call;
      EXPECT_EQ(a->name, b->name) << call;
      EXPECT_EQ(a->city, b->city) << call;
      EXPECT_EQ(a->zip, b->zip) << call;
    }
    // The last line has no line end, so it is taken only because the end of the file closes it.
    ASSERT_TRUE(split.find("W9END"));
    EXPECT_EQ(split.find("W9END")->city, "ENDING");
  }
}

TEST(EnDatLoader, MissingFileIsErrorFiftyThree) {
  TempDir dir;
  dir.write("EN.dat", enLine("K1AAA", "A", "B"));
  try {
    // The first file is good, yet the load as a whole must fail rather than return a table without
    // the second.
    loadCallbook({dir.file("EN.dat"), dir.file("missing.dat")});
    FAIL() << "a missing file loaded";
  } catch (const DosError& e) {
    EXPECT_EQ(e.number(), err::kFileNotFound);
  }
}

}  // namespace
}  // namespace wp
