// The shipped demo board, read through the real file layer exactly as the
// programs read it: its mixed-case paths are found, every record line sits
// in the file its callsign names, and the board files are byte-exact CR LF
// text. Read only: the sample itself is never changed.

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "common/parms.h"
#include "common/wp_file_set.h"
#include "platform/files/files.h"

namespace wp {
namespace {

// Every line of a board file ends in CR LF, and no lone CR or LF occurs.
void expectCrLfLines(const std::string& text, const std::string& what) {
  ASSERT_FALSE(text.empty()) << what;
  EXPECT_EQ(text.substr(text.size() - 2), "\r\n") << what;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n') {
      EXPECT_TRUE(i > 0 && text[i - 1] == '\r') << what << " at " << i;
    }
    if (text[i] == '\r') {
      EXPECT_TRUE(i + 1 < text.size() && text[i + 1] == '\n') << what << " at " << i;
    }
  }
}

TEST(DemoBoard, MixedCasePathsAreFoundAndRecordsSitInTheirFiles) {
  Files files(DEMO_BOARD);
  ParmsConfig parms = loadParms(files);
  EXPECT_EQ(parms.wpDir, "WP\\");
  EXPECT_FALSE(parms.smallFormat());
  EXPECT_EQ(parms.boardSign, "N0HUB");
  EXPECT_EQ(parms.boardHierAddr, ".#NOCAL.CA.USA.NA");
  EXPECT_EQ(parms.hLookupFile, "WP\\HIER.LST");
  expectCrLfLines(files.readAll("PARMS.ZQ"), "PARMS.ZQ");

  // The lookup file, named upper-cased, is found under its mixed-case name.
  ASSERT_TRUE(files.exists(parms.hLookupFile));
  std::string hier = files.readAll(parms.hLookupFile);
  expectCrLfLines(hier, "lookup file");
  EXPECT_NE(hier.find("N0HUB    .#NOCAL.CA.USA.NA\r\n"), std::string::npos);

  int records = 0;
  std::set<char> letters, groups;
  for (const WpFileRef& ref : visitingOrder(parms)) {
    if (!files.exists(ref.path)) continue;
    std::string text = files.readAll(ref.path);
    expectCrLfLines(text, ref.path);
    for (std::size_t at = 0; at < text.size();) {
      std::size_t end = text.find("\r\n", at);
      std::string line = text.substr(at, end - at);
      at = end + 2;
      ASSERT_EQ(line.rfind("C~", 0), 0u) << ref.path << ": " << line;
      EXPECT_EQ(line.back(), ' ') << line;
      std::string call = line.substr(2, line.find(' ') - 2);
      EXPECT_EQ(wpFileName(call, parms), ref.path) << call;
      auto pos = findRecord(text, call);
      ASSERT_TRUE(pos);
      EXPECT_EQ(parseRecord(text, *pos).callsign, call);
      ++records;
    }
    letters.insert(ref.letter);
    groups.insert(ref.group);
  }
  EXPECT_GE(records, 30);
  EXPECT_GE(letters.size(), 8u);
  EXPECT_GE(groups.size(), 8u);
}

}  // namespace
}  // namespace wp
