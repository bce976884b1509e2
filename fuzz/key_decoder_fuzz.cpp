// The key decoder under arbitrary terminal bytes, cut into reads at
// arbitrary places, with escape timeouts between some of them, in the UTF-8
// and the 8-bit form.
//
// Invariants beyond "no crash": every key is a byte 1..255 or the key that
// means nothing, never LF (it is Enter) nor DEL (it is Backspace); a timeout
// finishes whatever was pending; no more keys come out than bytes went in
// (plus one per timeout); and where the reads are cut makes no difference
// (no timeout between them, no CR LF cut apart).

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "platform/terminal/key_decoder.h"
#include "platform/platform.h"

using wp::fuzz::require;

namespace {

std::vector<int> drain(wp::KeyDecoder& d) {
  std::vector<int> keys;
  while (auto k = d.take()) keys.push_back(*k);
  return keys;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  const bool utf8 = in.ConsumeBool();
  const bool timeouts = in.ConsumeBool();
  std::vector<std::string> reads;
  std::string all;
  while (in.remaining_bytes() > 0 && reads.size() < 64) {
    reads.push_back(in.ConsumeRandomLengthString(64));
    all += reads.back();
  }

  wp::KeyDecoder chunked(utf8);
  std::vector<int> keys;
  std::size_t timeoutsGiven = 0;
  bool crLfCut = false;
  bool lastWasCr = false;  // the last byte fed, over empty reads too
  for (std::size_t i = 0; i < reads.size(); ++i) {
    chunked.feed(reads[i]);
    if (!reads[i].empty()) {
      if (lastWasCr && reads[i][0] == '\n') crLfCut = true;
      lastWasCr = reads[i].back() == '\r';
    }
    if (timeouts && (i % 3 == 2)) {
      chunked.timeout();
      ++timeoutsGiven;
      require(!chunked.pending(), "a timeout finishes what is pending");
    }
    for (int k : drain(chunked)) keys.push_back(k);
  }
  chunked.timeout();
  require(!chunked.pending(), "a timeout finishes what is pending");
  for (int k : drain(chunked)) keys.push_back(k);

  for (int k : keys) {
    require((k >= 1 && k <= 255) || k == wp::kKeyNothing, "a key is a byte or means nothing");
    require(k != '\n' && k != 127, "LF is Enter and DEL is Backspace");
  }
  require(keys.size() <= all.size() + timeoutsGiven + 1, "no more keys than bytes");

  if (!timeouts && !crLfCut) {
    wp::KeyDecoder whole(utf8);
    whole.feed(all);
    whole.timeout();
    require(drain(whole) == keys, "where the reads are cut makes no difference");
  }
  return 0;
}
