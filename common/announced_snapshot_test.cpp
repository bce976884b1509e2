#include "common/announced_snapshot.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace wp {
namespace {

TEST(AnnouncedSnapshot, HoldsARecordOnlyAsItsLineWasTheLastLineCounting) {
  const std::string joe = "C~N0CALL Q~N0HUB.#NOCAL O~261230 N~Joe L~Cupertino \r\n";
  const std::string moved = "C~N0CALL Q~N0HUB.#NOCAL O~261230 N~Joe L~Madison \r\n";
  const AnnouncedSnapshot s("junk\r\nN0CALL 12\r\n" + announcedEntry("N0CALL", moved) +
                            announcedEntry("N0CALL", joe) + "K1ABC zz\n");
  EXPECT_TRUE(s.holds("N0CALL", joe));
  // The line end is not part of the line: a file's last line may lack it.
  EXPECT_TRUE(s.holds("N0CALL", joe.substr(0, joe.size() - 2)));
  EXPECT_TRUE(s.holds("N0CALL", joe.substr(0, joe.size() - 1)));
  EXPECT_FALSE(s.holds("N0CALL", moved));  // a later line replaced it
  EXPECT_FALSE(s.holds("K1ABC", "C~K1ABC \r\n"));
  EXPECT_FALSE(AnnouncedSnapshot("").holds("N0CALL", joe));
  EXPECT_EQ(announcedEntry("N0CALL", joe).size(), 7u + 16u + 2u);
}

TEST(AnnouncedSnapshot, LinesThatDifferInOneByteHaveDifferentFingerprints) {
  const std::string line = "C~N0CALL Q~N0HUB.#NOCAL.CA.USA.NA O~261230 N~Joe Z~95014 L~Cupertino, CA ";
  std::set<std::uint64_t> seen{lineFingerprint(line)};
  for (std::size_t at = 0; at < line.size(); ++at) {
    for (int bit = 0; bit < 8; ++bit) {
      std::string other = line;
      other[at] = static_cast<char>(other[at] ^ (1 << bit));
      if (other[at] == '\r' || other[at] == '\n') continue;
      EXPECT_TRUE(seen.insert(lineFingerprint(other)).second) << at << " " << bit;
    }
    EXPECT_TRUE(seen.insert(lineFingerprint(line.substr(0, at))).second) << at;
  }
}

}  // namespace
}  // namespace wp
