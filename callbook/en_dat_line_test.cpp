/*
 * Checks readEnDatLine and licenceIdentifier against tables of lines with the results written out
 * by hand. Most lines are built by enLine through the shared generator; the short and older
 * layouts are spelled out, because they end before the later fields. The first test compares the
 * kept texts and the licensee flag, the second the identifier, both directly and through a whole
 * line.
 */
#include "callbook/en_dat_line.h"

#include <gtest/gtest.h>

#include <string>

#include "testing/licence_data_generator.h"

namespace wp {
namespace {

// For a line with kept false the expected texts and the licensee flag are not compared.
struct LineCase {
  const char* what;
  std::string line;
  bool kept;
  const char *callsign, *name, *city, *state, *zip;
  bool licensee;
};

// A licensee's line with the five fields the callbook keeps filled in.
std::string enLine(const std::string& call, const std::string& first, const std::string& city,
                   const std::string& state, const std::string& zip, const std::string& type = "L") {
  // TheLicenceIdentifierOfFieldTwo expects this same id back, so the two numbers change together.
  return enDatLine({.id = 1234567, .callsign = call, .entityType = type, .first = first, .city = city,
                    .state = state, .zip = zip});
}

TEST(EnDatLine, KeepsTheFiveFieldsCutAndTrimmed) {
  // The cut texts are literals, while the limits come from the reply layout, so a change of room
  // there fails here: BARTHOLOMEWJR, 13 letters, must come back as 11. Lines under 16 bytes, such
  // as the 12 of "EN|1|||K7XYZ", are split by the byte loop alone, even where SSE2 is used.
  const LineCase cases[] = {
      {"the example line", enLine("N0CALL", "JOHN", "SPRINGFIELD", "IL", "627011234"), true,
       "N0CALL", "JOHN", "SPRINGFIELD", "IL", "62701", true},
      {"CR LF line end", enLine("N0CALL", "JOHN", "SPRINGFIELD", "IL", "62701") + "\r", true,
       "N0CALL", "JOHN", "SPRINGFIELD", "IL", "62701", true},
      {"lower case is kept as written (upper-cased when stored)",
       enLine("n0call", "john", "springfield", "il", "62701"), true, "n0call", "john",
       "springfield", "il", "62701", true},
      {"long name and city cut to the room of the reply",
       enLine("K1ABC", "BARTHOLOMEWJR", "SOUTH SAN FRANCISCO BAY", "CA", "94080"), true, "K1ABC",
       "BARTHOLOMEW", "SOUTH SAN FRANCISCO", "CA", "94080", true},
      {"blanks around fields, and a cut that ends in a blank",
       enLine("  W1AW ", " HIRAM ", "NEW YORK CITY BEACH X", " CT ", " 06111 "), true, "W1AW",
       "HIRAM", "NEW YORK CITY BEACH", "CT", "06111", true},
      {"zip with a dash gives its first five digits",
       enLine("K1ABC", "ANN", "DOVER", "DE", "19901-1234"), true, "K1ABC", "ANN", "DOVER", "DE",
       "19901", true},
      {"short zip is kept", enLine("K1ABC", "ANN", "DOVER", "DE", "199"), true, "K1ABC", "ANN",
       "DOVER", "DE", "199", true},
      {"a contact line", enLine("K1ABC", "ANN", "DOVER", "DE", "19901", "CL"), true, "K1ABC",
       "ANN", "DOVER", "DE", "19901", false},
      {"a club: no first name", enLine("W1AW", "", "NEWINGTON", "CT", "06111"), true, "W1AW", "",
       "NEWINGTON", "CT", "06111", true},
      {"older layout ending after the city", "EN|1|||K7XYZ|L|L1|X|BOB||||||||TUCSON", true,
       "K7XYZ", "BOB", "TUCSON", "", "", true},
      {"only up to the call sign", "EN|1|||K7XYZ", true, "K7XYZ", "", "", "", "", true},
      {"no call sign", enLine("", "JOHN", "SPRINGFIELD", "IL", "62701"), false, "", "", "", "", "",
       true},
      {"blank call sign", enLine("   ", "JOHN", "SPRINGFIELD", "IL", "62701"), false, "", "", "",
       "", "", true},
      {"too few fields for a call sign", "EN|1|||", false, "", "", "", "", "", true},
      {"empty line", "", false, "", "", "", "", "", true},
      {"empty line of a CR LF file", "\r", false, "", "", "", "", "", true},
      {"a call sign longer than any issued", enLine("K1ABCDEFGHIJKLMNOP", "X", "Y", "ZZ", "1"),
       false, "", "", "", "", "", true},
  };
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.what);
    EnDatEntry e;
    // A mismatch ends the whole test, since the fields mean nothing when the line was wrongly kept
    // or skipped.
    ASSERT_EQ(readEnDatLine(c.line, e), c.kept);
    if (!c.kept) continue;
    EXPECT_EQ(e.callsign, c.callsign);
    EXPECT_EQ(e.name, c.name);
    EXPECT_EQ(e.city, c.city);
    EXPECT_EQ(e.state, c.state);
    EXPECT_EQ(e.zip, c.zip);
    EXPECT_EQ(e.licensee, c.licensee);
  }
}

TEST(EnDatLine, TheLicenceIdentifierOfFieldTwo) {
  EnDatEntry e;
  // The line is a temporary, so the views in e dangle after this statement; only the number e.id
  // may be read.
  ASSERT_TRUE(readEnDatLine(enLine("N0CALL", "JOHN", "SPRINGFIELD", "IL", "62701"), e));
  EXPECT_EQ(e.id, 1234567u);
  // 4294967295 is the largest value that fits 32 bits and one more gives 0; 12345678901 is refused
  // for its 11 characters, before it is parsed.
  const struct {
    const char* field;
    std::uint32_t id;
  } cases[] = {{"1", 1},          {" 42 ", 42},   {"4294967295", 4294967295u},
               {"4294967296", 0}, {"12345678901", 0}, {"", 0},
               {"12a", 0},        {"-5", 0},      {"0", 0}};
  for (const auto& c : cases) {
    EXPECT_EQ(licenceIdentifier(c.field), c.id) << c.field;
    // The call sign in field 5 is needed, as without it the line is refused before its identifier
    // is read. Since e is reused, a 0 here also shows that the previous identifier was
    // overwritten.
    ASSERT_TRUE(readEnDatLine(std::string("EN|") + c.field + "|||K1ABC|L", e)) << c.field;
    EXPECT_EQ(e.id, c.id) << c.field;
  }
}

}  // namespace
}  // namespace wp
