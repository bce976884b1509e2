/*
 * Checks the key decoder by feeding it raw bytes and comparing the complete list of keys that
 * comes out. Each row of the table runs through decode() on a fresh KeyDecoder: the chunks in
 * order, then perhaps a timeout, then take() until the queue is empty. Where a chunk ends is part
 * of the input, because feed() forgets a trailing CR when it returns. The second test looks at the
 * decoder between reads, while a sequence is still unfinished.
 */
#include "platform/terminal/key_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/terminal/keys.h"

namespace wp {
namespace {

constexpr int N = kKeyNothing;

struct Case {
  const char* what;
  std::vector<std::string> chunks;  // each one read()
  bool utf8;
  // When false, an unfinished sequence stays pending and adds no key: a lone ESC gives {} here,
  // but {27} with the timeout.
  bool timeoutAtEnd;
  std::vector<int> keys;
};

std::vector<int> decode(const Case& c) {
  KeyDecoder d(c.utf8);
  for (const auto& chunk : c.chunks) d.feed(chunk);
  if (c.timeoutAtEnd) d.timeout();
  std::vector<int> keys;
  while (auto k = d.take()) keys.push_back(*k);
  return keys;
}

TEST(KeyDecoder, Table) {
  // The literal for the euro sign is split before "a" because a hex escape would otherwise take
  // that letter as another digit. In the overlong row, E0 81 81 adds up to 0x41, below the 0x800 a
  // three-byte character must reach, so N is expected and not 'A'.
  const Case cases[] = {
      {"letters as typed", {"aQ1 "}, false, false, {'a', 'Q', '1', ' '}},
      {"cursor keys", {"\x1b[A\x1b[B\x1b[C\x1b[D"}, false, false, {N, N, N, N}},
      {"SS3 cursor and F1", {"\x1bOA\x1bOP"}, false, false, {N, N}},
      {"function keys with parameters", {"\x1b[15~\x1b[1;5A\x1b[24;2~"}, false, false, {N, N, N}},
      {"Linux console F1", {"\x1b[[A" "x"}, false, false, {N, 'x'}},
      {"a sequence split over reads", {"\x1b", "[", "2", "1~", "q"}, false, false, {N, 'q'}},
      {"Alt with a key", {"\x1bx"}, false, false, {N}},
      {"lone ESC waits for the timeout", {"\x1b"}, false, false, {}},
      {"lone ESC after the timeout", {"\x1b"}, false, true, {27}},
      {"ESC ESC then timeout", {"\x1b\x1b"}, false, true, {27, 27}},
      {"ESC before a cursor key", {"\x1b\x1b[A"}, false, false, {27, N}},
      {"cut-off sequence after the timeout", {"\x1b[1"}, false, true, {N}},
      {"sequence broken by a control byte", {"\x1b[1\r"}, false, false, {N, 13}},
      {"DEL is Backspace", {"\x7f\x08"}, false, false, {8, 8}},
      {"CR is Enter", {"\r"}, false, false, {13}},
      {"LF is Enter", {"\n"}, false, false, {13}},
      {"CR LF in one read is one Enter", {"ab\r\ncd"}, false, false, {'a', 'b', 13, 'c', 'd'}},
      {"CR and LF in two reads are two", {"\r", "\n"}, false, false, {13, 13}},
      {"LF LF is two", {"\n\n"}, false, false, {13, 13}},
      {"NUL means nothing", {std::string(1, '\0')}, false, false, {N}},
      {"control keys as themselves", {"\x01\x1a\x09"}, false, false, {1, 26, 9}},
      {"8-bit bytes outside UTF-8", {"\x82\xc9"}, false, false, {0x82, 0xC9}},
      {"UTF-8 e acute", {"\xc3\xa9"}, true, false, {130}},
      {"UTF-8 box corner", {"\xe2\x95\x94"}, true, false, {201}},
      {"UTF-8 split over reads", {"\xe2", "\x95", "\x94"}, true, false, {201}},
      {"UTF-8 not in the code page", {"\xe2\x82\xac" "a"}, true, false, {N, 'a'}},
      {"UTF-8 glyphs of control bytes", {"\xe2\x98\xba\xe2\x8c\x82"}, true, false, {N, N}},
      {"UTF-8 four bytes", {"\xf0\x9f\x98\x80"}, true, false, {N}},
      {"UTF-8 overlong", {"\xe0\x81\x81"}, true, false, {N}},
      {"UTF-8 stray continuation", {"\x80z"}, true, false, {N, 'z'}},
      {"UTF-8 cut off by a letter", {"\xc3z"}, true, false, {N, 'z'}},
      {"UTF-8 cut off at the timeout", {"\xc3"}, true, true, {N}},
  };
  for (const auto& c : cases) EXPECT_EQ(decode(c), c.keys) << c.what;
}

TEST(KeyDecoder, PendingAndPeek) {
  KeyDecoder d(false);
  d.feed("\x1b[");
  EXPECT_TRUE(d.pending());
  EXPECT_FALSE(d.hasKey());
  d.feed("Ax");
  EXPECT_FALSE(d.pending());
  // peek() leaves the key in the queue, so the take() after it returns the same one.
  EXPECT_EQ(d.peek(), N);
  EXPECT_EQ(d.take(), N);
  EXPECT_EQ(d.peek(), 'x');
  EXPECT_EQ(d.take(), 'x');
  EXPECT_FALSE(d.take());
  d.timeout();  // nothing pending: no key appears
  EXPECT_FALSE(d.hasKey());
}

}  // namespace
}  // namespace wp
