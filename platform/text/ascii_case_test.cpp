#include "platform/text/ascii_case.h"

#include <gtest/gtest.h>

#include <string>

namespace wp {
namespace {

TEST(AsciiCase, OnlyAToZHaveACase) {
  const struct {
    std::string a, b;
    bool same;
  } cases[] = {
      {"", "", true},
      {"wp", "WP", true},
      {"Hier.Lst", "HIER.LST", true},
      {"a", "b", false},
      {"WP", "WPX", false},  // a length apart
      {"@", "`", false},     // the bytes before A and before a
      {"[", "{", false},     // and after Z and z
      {"\x81", "\x9a", false},  // code page 437's u-umlaut and U-umlaut are two bytes
      {"\xe1", "\xe1", true},
      {std::string("A\0", 2), std::string("a\0", 2), true},
  };
  for (const auto& c : cases) EXPECT_EQ(sameIgnoringAsciiCase(c.a, c.b), c.same) << c.a << " / " << c.b;
}

}  // namespace
}  // namespace wp
