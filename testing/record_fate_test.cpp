/*
 * Checks the fate of three records against a table of outcomes, then the splitting of a text whose
 * last line has no LF.
 */
#include "testing/record_fate.h"

#include <gtest/gtest.h>

namespace wp {
namespace {

TEST(RecordFate, AKeptRecordHasItsKeyInTheFileARejectedOneItsEntry) {
  const std::string before = "C~K1A Q~X \r\nC~K2A Q~Y \r\nC~K3A Q~Z \r\n";
  // Complete entries end in CR CR LF, because the record's own CR is kept. The entry cut short
  // stops after the first CR, so its record counts as lost.
  const struct {
    const char* what;
    std::string after, rejects;
    std::vector<std::string> lost;
    int rejected;
  } cases[] = {
      {"unchanged", before, "", {}, 0},
      {"one repaired in place", "C~K1A Q~X \r\nC~K2A Q~NEW \r\nC~K3A Q~Z \r\n", "", {}, 0},
      {"one rejected", "C~K1A Q~X \r\nC~K3A Q~Z \r\n", "C~K2A Q~Y \r\r\n", {}, 1},
      {"one gone", "C~K1A Q~X \r\nC~K3A Q~Z \r\n", "", {"C~K2A Q~Y \r\n"}, 0},
      {"its entry cut short", "C~K1A Q~X \r\nC~K3A Q~Z \r\n", "C~K2A Q~Y \r", {"C~K2A Q~Y \r\n"}, 0},
      {"the file gone", "", "C~K1A Q~X \r\r\n", {"C~K2A Q~Y \r\n", "C~K3A Q~Z \r\n"}, 1},
  };
  for (const auto& c : cases) {
    const RecordFate fate = fateOfRecords(before, c.after, c.rejects);
    EXPECT_EQ(fate.lost, c.lost) << c.what;
    EXPECT_EQ(fate.rejected, c.rejected) << c.what;
  }
  // Starts as true, so the check below passes only if the call really stores false.
  bool whole = true;
  EXPECT_EQ(linesWithEnds("A\r\nB", &whole), (std::vector<std::string>{"A\r\n", "B"}));
  EXPECT_FALSE(whole);
}

}  // namespace
}  // namespace wp
