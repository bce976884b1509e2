#include "common/record_stores.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace wp {
namespace {

// The stores one after the other, as storeRecordLine makes them.
std::string oneAfterTheOther(std::string text, const std::vector<WpRecord>& stores) {
  for (const WpRecord& r : stores) text = applyRecordLine(text, formatRecordLine(r), SaveKind::Store);
  return text;
}

TEST(RecordStores, GivesWhatStoringOneAfterTheOtherGives) {
  const std::vector<std::string> calls = {"K1A", "K1AB", "K1B", "W9X", "N0CALL"};
  // Pieces of file text: record lines, odd lines, keys inside lines, lines
  // without a line end, CR alone, lines of other programs.
  const std::vector<std::string> pieces = {
      "C~K1A Q~N0HUB.#A N~AL \r\n", "C~K1AB N~BO \r\n", "C~W9X L~FAR AWAY \n", "junk line\r\n",
      "x C~K1B N~IN A LINE \r\n",   "C~K1A N~DUPE \r\n", "C~N0CALL", "\r",  "C~K1B C~W9X N~TWO KEYS \r\n",
      "C~C~K1A N~TAG \r\n",         "\n",
  };
  std::mt19937 rng(7);
  for (int round = 0; round < 3000; ++round) {
    std::string text;
    for (int i = static_cast<int>(rng() % 6); i > 0; --i) text += pieces[rng() % pieces.size()];
    std::vector<WpRecord> stores;
    RecordStores many(text);
    for (int i = static_cast<int>(rng() % 6); i > 0; --i) {
      const std::string& call = calls[rng() % calls.size()];
      std::optional<WpRecord> r = many.record(call);
      // What the file holds after the stores so far, as a lookup reads it.
      const std::string now = oneAfterTheOther(text, stores);
      const std::optional<std::size_t> at = findRecord(now, call);
      ASSERT_EQ(r.has_value(), at.has_value()) << text;
      if (at) {
        EXPECT_EQ(*r, parseRecord(now, *at)) << text;
      }
      WpRecord next = r.value_or(WpRecord{call, "", "", "", "", "", ""});
      next.name = "V" + std::to_string(i);
      stores.push_back(next);
      many.store(next);
    }
    ASSERT_EQ(many.result(), oneAfterTheOther(text, stores)) << "text: " << text;
    EXPECT_EQ(many.changed(), !stores.empty());
  }
}

}  // namespace
}  // namespace wp
