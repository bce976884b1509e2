/*
 * Builds snapshot texts with the append functions, parses them and asks FileEntries::holds about
 * records in and out of order, then checks that near-identical lines hash differently. Each scope
 * takes its own FileEntries, because a lookup can move past an entry or build the index and so
 * affects the lookups after it.
 */
#include "common/announced_snapshot.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace wp {
namespace {

TEST(AnnouncedSnapshot, HoldsARecordOnlyAsItsLineWasInItsFileInOrderOrOutOfOrderMergedLinesCounting) {
  const std::string joe = "C~N0CALL Q~N0HUB.#NOCAL O~261230 N~Joe L~Cupertino \r\n";
  const std::string moved = "C~N0CALL Q~N0HUB.#NOCAL O~261230 N~Joe L~Madison \r\n";
  const std::string al = "C~K1ALL N~Al \r\n";
  const std::string bo = "C~K2BOL N~Bo \r\n";
  // Neither line may count: the first has no known form, and the second is a record entry before
  // any "F" line, so it belongs to no file.
  std::string text = "junk\r\nR N0CALL 12\r\n";
  appendFileEntry(text, "WP\\5L.WP");
  appendRecordEntry(text, "K1ALL", fingerprintOf(al));
  appendRecordEntry(text, "N0CALL", fingerprintOf(joe));
  // "K2BOL zz" is 8 bytes, short of the 18 that splitEntry asks for, so indexing passes over it
  // and goes on to the entry after it.
  text += "R K2BOL zz\r\n";
  appendRecordEntry(text, "K2BOL", fingerprintOf(bo));
  appendFileEntry(text, "WP\\9L.WP");
  appendRecordEntry(text, "W9XYL", fingerprintOf("C~W9XYL \r\n"));
  appendMergedEntry(text, "K2BOL", fingerprintOf("C~K2BOL N~Bob \r\n"));
  const AnnouncedSnapshot s(text);
  {
    SCOPED_TRACE("in order");
    auto f = s.file("WP\\5L.WP");
    EXPECT_TRUE(f.holds("K1ALL", fingerprintOf(al)));
    // The line end is not part of the line: a file's last line may lack it.
    EXPECT_TRUE(f.holds("N0CALL", fingerprintOf(joe.substr(0, joe.size() - 2))));
    EXPECT_FALSE(f.holds("K2BOL", fingerprintOf(bo))) << "a merge's line counts over it";
    EXPECT_TRUE(f.holds("K2BOL", fingerprintOf("C~K2BOL N~Bob \r\n")));
  }
  {
    SCOPED_TRACE("out of order, a record added, one changed");
    auto f = s.file("WP\\5L.WP");
    // K0NEW is not the next entry, so this call indexes the file's lines but does not move past
    // any. K1ALL, asked two calls later, is therefore still found as the next entry.
    EXPECT_FALSE(f.holds("K0NEW", fingerprintOf("C~K0NEW \r\n")));
    EXPECT_FALSE(f.holds("N0CALL", fingerprintOf(moved)));
    EXPECT_TRUE(f.holds("K1ALL", fingerprintOf(al)));
    EXPECT_FALSE(f.holds("W9XYL", fingerprintOf("C~W9XYL \r\n"))) << "another file's record";
  }
  {
    SCOPED_TRACE("a record the snapshot lacks, then the rest in their order");
    auto f = s.file("WP\\5L.WP");
    EXPECT_FALSE(f.holds("K0NEW", fingerprintOf("C~K0NEW \r\n")));
    EXPECT_TRUE(f.holds("K1ALL", fingerprintOf(al)));
    EXPECT_FALSE(f.holds("K3NON", fingerprintOf("C~K3NON \r\n")));
    // The entry is found in its order here; only its fingerprint, made from the Cupertino line,
    // differs.
    EXPECT_FALSE(f.holds("N0CALL", fingerprintOf(moved)));
  }
  EXPECT_TRUE(s.file("WP\\9L.WP").holds("W9XYL", fingerprintOf("C~W9XYL \r\n")));
  EXPECT_FALSE(s.file("WP\\0A.WP").holds("K1ALL", fingerprintOf(al)));
  EXPECT_FALSE(AnnouncedSnapshot("").file("WP\\5L.WP").holds("N0CALL", fingerprintOf(joe)));
}

TEST(AnnouncedSnapshot, LinesThatDifferInOneByteHaveDifferentFingerprints) {
  const std::string line = "C~N0CALL Q~N0HUB.#NOCAL.CA.USA.NA O~261230 N~Joe Z~95014 L~Cupertino, CA ";
  std::set<std::uint64_t> seen{lineFingerprint(line)};
  for (std::size_t at = 0; at < line.size(); ++at) {
    for (int bit = 0; bit < 8; ++bit) {
      std::string other = line;
      other[at] = static_cast<char>(other[at] ^ (1 << bit));
      // Flips that make a line end are left out: "J" (0x4A) with bit 6 flipped is LF (0x0A).
      if (other[at] == '\r' || other[at] == '\n') continue;
      EXPECT_TRUE(seen.insert(lineFingerprint(other)).second) << at << " " << bit;
    }
    // Each shorter beginning, down to the empty line, must also differ from everything seen so
    // far.
    EXPECT_TRUE(seen.insert(lineFingerprint(line.substr(0, at))).second) << at;
  }
}

}  // namespace
}  // namespace wp
