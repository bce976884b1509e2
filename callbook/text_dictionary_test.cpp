#include "callbook/text_dictionary.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace wp {
namespace {

// Every text once, numbered in the order first added, through many grows
// of the room for adding; each still read by its number once frozen, the
// empty text and bytes of any value included.
TEST(TextDictionary, EachTextOnceByItsNumber) {
  TextDictionary texts;
  std::vector<std::string> added;
  for (int i = 0; i < 20000; ++i) added.push_back("CITY" + std::to_string(i));
  added.push_back("");
  added.push_back(std::string("\0\xFF|", 3));
  added.push_back(std::string(255, 'X'));
  for (std::size_t i = 0; i < added.size(); ++i) ASSERT_EQ(texts.add(added[i]), i);
  for (std::size_t i = added.size(); i-- > 0;) EXPECT_EQ(texts.add(added[i]), i) << added[i];
  EXPECT_EQ(texts.size(), added.size());
  texts.freeze();
  for (std::size_t i = 0; i < added.size(); ++i) EXPECT_EQ(texts.text(static_cast<std::uint32_t>(i)), added[i]);
}

}  // namespace
}  // namespace wp
