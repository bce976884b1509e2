// The callbook service's answers: a table built from arbitrary EN.dat text,
// then arbitrary calls (registers, request block, reply area).
//
// Invariants beyond "no crash": a call for another identifier or another
// function changes nothing; the reply area keeps its length; a lookup that
// finds its call sign writes each text with its zero byte inside the field
// the editor reads (name 12, city 21, state 3, zip 7 bytes from offsets 70,
// 120, 141, 144), the call sign at offset 1, and touches nothing else; the
// editor's reading of that area finds the call sign.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "callbook/callbook_answer.h"
#include "callbook/callbook_table.h"
#include "callbook/licence_loader.h"
#include "platform/system/dos_error.h"
#include "fuzz/fuzz_check.h"

using wp::fuzz::require;

namespace {

// The bytes a found lookup may write: [1, 1 + 17) and the four fields.
bool writable(std::size_t i) {
  return (i >= 1 && i < 18) || (i >= 70 && i < 82) || (i >= 120 && i < 141) || (i >= 141 && i < 144) ||
         (i >= 144 && i < 151);
}

bool zeroWithin(const std::string& area, std::size_t at, std::size_t length) {
  return std::memchr(area.data() + at, '\0', length) != nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  const std::string lines = in.ConsumeRandomLengthString(4000);
  // Built as callbookd builds it: the text written to a file and loaded (a
  // text without one entity line is no callbook: an empty table).
  wp::TempDir& dir = wp::fuzz::scratchDir();
  dir.write("EN.dat", lines);
  wp::CallbookTable table;
  try {
    table = wp::loadCallbook({dir.file("EN.dat")});
  } catch (const wp::DosError&) {
  }
  const std::uint8_t id = in.ConsumeIntegral<std::uint8_t>();

  for (int call = 0; call < 4 && in.remaining_bytes() > 0; ++call) {
    wp::Registers regs;
    regs.ax = in.ConsumeBool() ? static_cast<std::uint16_t>(id << 8 | in.ConsumeIntegralInRange(0, 2))
                               : in.ConsumeIntegral<std::uint16_t>();
    regs.bx = in.ConsumeIntegral<std::uint16_t>();
    std::string request = in.ConsumeRandomLengthString(700);
    if (in.ConsumeBool()) request = std::string("\x04\0\0\0\0?", 6) + request;
    std::string area = in.ConsumeBool() ? std::string(wp::kReplyAreaSize, ' ') : in.ConsumeRandomLengthString(700);
    if (in.ConsumeBool()) area.resize(wp::kReplyAreaSize, '\0');

    const wp::Registers before = regs;
    const std::string areaBefore = area;
    wp::answerCallbookCall(table, id, regs, request, area);
    require(area.size() == areaBefore.size(), "the reply area keeps its length");
    const unsigned function = before.ax & 0xFF;
    if ((before.ax >> 8) != id || function > 1) {
      require(regs.ax == before.ax && regs.bx == before.bx && area == areaBefore,
              "a call for another identifier or function changes nothing");
      continue;
    }
    require(regs.ax == static_cast<std::uint16_t>(id << 8 | 1), "the service answers AL = 01h");
    if (area == areaBefore) continue;
    require(function == 1 && area.size() >= wp::kReplyAreaSize, "only a lookup with a full area writes");
    for (std::size_t i = 0; i < area.size(); ++i)
      if (!writable(i)) require(area[i] == areaBefore[i], "a lookup writes only its fields");
    require(zeroWithin(area, 70, 12) && zeroWithin(area, 120, 21) && zeroWithin(area, 141, 3) &&
                zeroWithin(area, 144, 7),
            "each text is closed by a zero byte inside its field");
    const std::string callsign(area.c_str() + 1);
    require(!callsign.empty() && callsign.size() <= 16, "the call sign written is one", callsign);
  }
  return 0;
}
