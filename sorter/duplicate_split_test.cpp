/*
 * Feeds splitDuplicates hand-ordered lines and compares its verdicts, both texts and the three
 * counts. A second test starts from raw text through sortLines and walks the taken-out lines with
 * nextTakenOut, checking that they come in the order of their verdicts.
 */
#include "sorter/duplicate_split.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sorter/sorted_lines.h"

namespace wp {
namespace {

using V = LineVerdict;

TEST(DuplicateSplit, FirstOfEachKeyKeptLaterOnesTakenOut) {
  const struct Case {
    const char* what;
    // splitDuplicates does not sort, so each row lists its lines in the order to be judged. The
    // views point at string literals, which outlive the table.
    std::vector<std::string_view> sorted;
    std::vector<V> verdicts;
    std::string kept;
    std::string takenOut;
  } cases[] = {
      {"the earlier date sorts first and stays",
       {"C~N0CALL Q~N0HUB.#NOCAL.CA.USA.NA O~910101", "C~N0CALL Q~N0HUB.#NOCAL.CA.USA.NA O~920101"},
       {V::Kept, V::Duplicate},
       "C~N0CALL Q~N0HUB.#NOCAL.CA.USA.NA O~910101\r\n",
       "C~N0CALL Q~N0HUB.#NOCAL.CA.USA.NA O~920101\r\n"},
      {"another home BBS is still a duplicate: the key ends at the Q",
       {"C~W1AW Q~K1XYZ ", "C~W1AW Q~W1HUB ", "C~W1AW Q~W2HUB "},
       {V::Kept, V::Duplicate, V::Duplicate},
       "C~W1AW Q~K1XYZ \r\n",
       "C~W1AW Q~W1HUB \r\nC~W1AW Q~W2HUB \r\n"},
      {"a longer callsign is no duplicate: the blank is part of the key",
       {"C~N0CALL Q~X ", "C~N0CALLA Q~X "},
       {V::Kept, V::Kept},
       "C~N0CALL Q~X \r\nC~N0CALLA Q~X \r\n",
       ""},
      {"a line without a key is taken out and leaves the comparison as it was",
       {"C~K1A Q~X ", "C~K1A N~NOHOME ", "C~K1A Q~Y "},
       {V::Kept, V::NoKey, V::Duplicate},
       "C~K1A Q~X \r\n",
       "C~K1A N~NOHOME \r\nC~K1A Q~Y \r\n"},
      {"empty lines go; lines without a key, a blank one too, are taken out",
       {"", "", " ", "C~K9NOQ O~910101 ", "JUNK"},
       {V::Empty, V::Empty, V::NoKey, V::NoKey, V::NoKey},
       "",
       " \r\nC~K9NOQ O~910101 \r\nJUNK\r\n"},
      {"a key at the start of a line", {"Q~A", "Q~B"}, {V::Kept, V::Duplicate}, "Q~A\r\n", "Q~B\r\n"},
      {"nothing", {}, {}, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const DuplicateSplit split = splitDuplicates(c.sorted);
    EXPECT_EQ(split.verdicts, c.verdicts);
    EXPECT_EQ(split.kept, c.kept);
    EXPECT_EQ(split.takenOut, c.takenOut);
    long long kept = 0, dupes = 0, noKey = 0;
    // The expected counts come from the expected verdicts, so a row can't contradict itself; an
    // Empty verdict adds to none of the three.
    for (V v : c.verdicts) {
      kept += v == V::Kept;
      dupes += v == V::Duplicate;
      noKey += v == V::NoKey;
    }
    EXPECT_EQ(split.keptCount, kept);
    EXPECT_EQ(split.dupeCount, dupes);
    EXPECT_EQ(split.noKeyCount, noKey);
  }
}

TEST(DuplicateSplit, TakenOutLinesAreWalkedInTheOrderOfTheVerdicts) {
  // The input mixes LF, CR LF and CR. Sorted, NOHOME comes before the Q~ lines of C~K1, then Q~A,
  // Q~B and Q~C; Q~A is kept though it stood second in the input, and C~K2 starts a new key.
  const DuplicateSplit split = splitDuplicates(sortLines("C~K1 Q~B\nC~K1 Q~A\r\nC~K1 NOHOME\rC~K1 Q~C\rC~K2 Q~A\n"));
  EXPECT_EQ(split.verdicts, (std::vector<V>{V::NoKey, V::Kept, V::Duplicate, V::Duplicate, V::Kept}));
  std::size_t at = 0;
  EXPECT_EQ(nextTakenOut(split, at), "C~K1 NOHOME");
  EXPECT_EQ(nextTakenOut(split, at), "C~K1 Q~B");
  EXPECT_EQ(nextTakenOut(split, at), "C~K1 Q~C");
  // With its CR LF the first line takes 13 bytes and the others 10 each, so `at` goes 0, 13, 23,
  // 33, the whole text.
  EXPECT_EQ(at, split.takenOut.size());
}

}  // namespace
}  // namespace wp
