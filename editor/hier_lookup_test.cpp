#include "editor/hier_lookup.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/system/dos_error.h"
#include "testing/scripted_platform.h"
#include "testing/temp_dir.h"

namespace wp {
namespace {

constexpr const char* kLookingUp = "                     Looking up Hier.Address for ";
constexpr const char* kOnFile = "                     Hier.Address  on file  for ";

// n bytes of lines that hold no callsign, each ending CR LF (a single byte is
// a lone LF).
std::string filler(std::size_t n) {
  std::string out;
  while (n > 0) {
    std::size_t len = std::min<std::size_t>(n, 100);
    if (n - len == 1) --len;  // never leave a single byte behind
    if (len == 1) {
      out += '\n';
    } else {
      out += std::string(len - 2, '-') + "\r\n";
    }
    n -= len;
  }
  return out;
}

class HierLookupTest : public ::testing::Test {
 protected:
  HierLookupTest() : files(dir.path()), pf(files), ed(pf) { ed.parms.hLookupFile = "HLOOKUP.TXT"; }

  std::string look(std::string key) {
    lookupHierAddress(ed, ed.writer(), key);
    return key;
  }
  void lookupFile(const std::string& content) { dir.write("HLOOKUP.TXT", content); }

  TempDir dir;
  Files files;
  ScriptedPlatform pf;
  EditorState ed;
};

TEST_F(HierLookupTest, CompletesFromFileThenFromTableWithoutOpeningIt) {
  lookupFile("W1XX  .#MA.USA.NA\r\nN0HUB    .#NOCAL.CA.USA.NA\r\n");
  EXPECT_EQ(look("N0HUB"), "N0HUB.#NOCAL.CA.USA.NA");
  EXPECT_EQ(pf.screen().rowTrimmed(1), std::string(kLookingUp) + "N0HUB");
  ASSERT_EQ(ed.maintenance.hierAddressCache.size(), 1u);
  EXPECT_EQ(ed.maintenance.hierAddressCache[0], "N0HUB.#NOCAL.CA.USA.NA");

  // With the file gone, a second user of N0HUB is completed from the table:
  // had the file been opened, it would have been created empty.
  std::remove(dir.file("HLOOKUP.TXT").c_str());
  EXPECT_EQ(look("N0HUB"), "N0HUB.#NOCAL.CA.USA.NA");
  EXPECT_EQ(pf.screen().rowTrimmed(2), std::string(kOnFile) + "N0HUB.#NOCAL.CA.USA.NA");
  EXPECT_FALSE(dir.exists("HLOOKUP.TXT"));
  EXPECT_EQ(pf.screen().row(), 3);
}

TEST_F(HierLookupTest, WhereTheKeyIsFound) {
  struct Case {
    const char* what;
    std::string file;
    std::string key;
    std::string expected;
  };
  const Case cases[] = {
      {"start of a longer callsign: the first occurrence decides", "N0HUBX  .#LONGER.CA\r\nN0HUB  .#OWN.CA\r\n",
       "N0HUB", "N0HUB.#LONGER.CA"},
      {"inside another line's text before its own line", "W1AW  VIA.N0HUB.PATH   .#NEXT\r\nN0HUB .#OWN\r\n",
       "N0HUB", "N0HUB.#NEXT"},
      {"LF-only line ends: the window runs on into the next line, but no line end is taken along",
       "N0HUB\nW9XX .#NOT.OWN\nN1XX .#B\n", "N0HUB", "N0HUB.#NOT.OWN"},
      {"CR LF line ends: the window stops at the line end", "N0HUB\r\nW9XX .#NOT.OWN\r\n", "N0HUB", "N0HUB"},
      {"letter case matters", "n0hub .#LOWER\r\nN0HUB .#UPPER\r\n", "N0HUB", "N0HUB.#UPPER"},
      {"the final piece keeps its letter case", "n0hub .#lower.ca\r\n", "n0hub", "n0hub.#lower.ca"},
      {"not in the file", "W1AW .#MA.USA\r\n", "N0HUB", "N0HUB"},
      {"only control characters and blanks", "\r\n\r\n   \r\n", "N0HUB", "N0HUB"},
      {"the window is 80 characters from the key", "N0HUB" + std::string(74, ' ') + ".#CUT\r\n", "N0HUB",
       "N0HUB."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ed.maintenance.hierAddressCache.clear();
    lookupFile(c.file);
    EXPECT_EQ(look(c.key), c.expected);
  }
}

TEST_F(HierLookupTest, PieceBoundaries) {
  // The same lower-case line sits in the first 10,000 bytes. With exactly
  // 10,000 bytes the file is one final piece, which keeps its case, so the
  // lower-case key is found; one byte more makes those bytes a full piece,
  // upper-cased, where it is not.
  std::string body = filler(5000) + "n0low  .#low.ca\r\n";
  body += filler(10000 - body.size());
  ASSERT_EQ(body.size(), 10000u);
  lookupFile(body);
  EXPECT_EQ(look("n0low"), "n0low.#low.ca");
  EXPECT_EQ(ed.maintenance.hierAddressCache.back(), "n0low.#LOW.CA");

  ed.maintenance.hierAddressCache.clear();
  lookupFile(body + "\n");
  EXPECT_EQ(look("n0low"), "n0low");

  // ... and the final piece of a 10,001-byte file is searched in its own case.
  lookupFile(filler(9990) + "n0end .#x\r\n");
  EXPECT_EQ(look("n0end"), "n0end.#x");

  // A word read from a full piece is upper case.
  lookupFile("N0UP  .#mixed.Case\r\n" + filler(12000));
  EXPECT_EQ(look("N0UP"), "N0UP.#MIXED.CASE");

  // A line that straddles the 10,000th byte is found whole in the next piece.
  std::string straddle = filler(9995) + "N0SPAN  .#ACROSS.PIECES\r\n" + filler(3000);
  lookupFile(straddle);
  EXPECT_EQ(look("N0SPAN"), "N0SPAN.#ACROSS.PIECES");

  // Further full pieces: the key far into a large file.
  lookupFile(filler(95000) + "N0FAR  .#FAR.AWAY\r\n" + filler(9000));
  EXPECT_EQ(look("N0FAR"), "N0FAR.#FAR.AWAY");
}

TEST_F(HierLookupTest, PieceWithoutLineFeedEndsAndMovesOn) {
  // A 12,000-byte line: its first 10,000 bytes are searched as one line cut
  // at the piece end, and the scan goes on after them.
  lookupFile(std::string(12000, 'X') + "\r\nN0HUB  .#AFTER.LONG\r\n" + filler(11000));
  EXPECT_EQ(look("N0HUB"), "N0HUB.#AFTER.LONG");

  lookupFile("N0LONG  .#IN.LONG " + std::string(30000, 'Y'));
  EXPECT_EQ(look("N0LONG"), "N0LONG.#IN.LONG");

  // Nothing but line feed-less pieces, and no key: the lookup still ends.
  lookupFile(std::string(45000, 'Z'));
  EXPECT_EQ(look("N0NONE"), "N0NONE");
}

TEST_F(HierLookupTest, EmptyOrMissingFile) {
  lookupFile("");
  EXPECT_EQ(look("N0HUB"), "N0HUB");
  EXPECT_EQ(pf.screen().rowTrimmed(1), std::string(kLookingUp) + "N0HUB");
  EXPECT_EQ(dir.read("HLOOKUP.TXT"), "");
  EXPECT_TRUE(ed.maintenance.hierAddressCache.empty());

  std::remove(dir.file("HLOOKUP.TXT").c_str());
  EXPECT_EQ(look("N0HUB"), "N0HUB");
  ASSERT_TRUE(dir.exists("HLOOKUP.TXT"));
  EXPECT_EQ(dir.read("HLOOKUP.TXT"), "");

  ed.parms.hLookupFile.clear();
  EXPECT_THROW(look("N0HUB"), DosError);
}

TEST_F(HierLookupTest, KeyWithNothingAfterItIsRememberedButNeverAnswers) {
  lookupFile("N0HUB\r\n");
  EXPECT_EQ(look("N0HUB"), "N0HUB");
  ASSERT_EQ(ed.maintenance.hierAddressCache.size(), 1u);
  EXPECT_EQ(ed.maintenance.hierAddressCache[0], "N0HUB");
  EXPECT_EQ(look("N0HUB"), "N0HUB");
  EXPECT_EQ(pf.screen().rowTrimmed(2), std::string(kLookingUp) + "N0HUB");
}

TEST_F(HierLookupTest, TableHoldsFiftyCompletions) {
  std::string content;
  for (int i = 1; i <= 51; ++i) content += "N" + std::to_string(i) + "BBS  .#R" + std::to_string(i) + ".US\r\n";
  lookupFile(content);
  for (int i = 1; i <= 50; ++i) look("N" + std::to_string(i) + "BBS");
  ASSERT_EQ(ed.maintenance.hierAddressCache.size(), 50u);

  for (int turn = 0; turn < 2; ++turn) {
    EXPECT_EQ(look("N51BBS"), "N51BBS.#R51.US");
    EXPECT_EQ(pf.screen().rowTrimmed(pf.screen().row() - 1), std::string(kLookingUp) + "N51BBS");
  }
  EXPECT_EQ(ed.maintenance.hierAddressCache.size(), 50u);
  EXPECT_EQ(look("N7BBS"), "N7BBS.#R7.US");
  EXPECT_EQ(pf.screen().rowTrimmed(pf.screen().row() - 1), std::string(kOnFile) + "N7BBS.#R7.US");
}

}  // namespace
}  // namespace wp
