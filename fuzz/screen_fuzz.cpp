// The screen model and the typed line under arbitrary bytes: any byte
// 0..255 (code page 437 glyphs, bytes of invalid UTF-8, controls), any
// cursor placement, very long lines.
//
// Invariants beyond "no crash": the cursor stays on the screen; while the
// cursor is on rows 1 to 24, writing and line ends never touch row 25 and
// never move the cursor there (row 25 does not scroll); every row is 80
// cells; a typed line holds at most 255 bytes, only bytes 32..255 other
// than 127, and is what was typed with Backspace taking back the last byte.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_check.h"
#include "testing/scripted_platform.h"
#include "platform/terminal/screen_model.h"

using wp::fuzz::require;

namespace {

// One byte from the front of the input (FuzzedDataProvider takes integers
// from the back; taking them from the front keeps a seed readable in order:
// operation, its arguments, its text).
int frontByte(FuzzedDataProvider& in) {
  const auto b = in.ConsumeBytes<std::uint8_t>(1);
  return b.empty() ? 0 : b[0];
}

void requireCursorOnScreen(const wp::ScreenModel& s) {
  require(s.row() >= 1 && s.row() <= wp::ScreenModel::kRows, "cursor row on the screen");
  require(s.col() >= 1 && s.col() <= wp::ScreenModel::kCols, "cursor column on the screen");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  wp::Files files("/nonexistent-board-directory");
  wp::ScriptedPlatform platform(files);
  wp::ScreenModel& s = platform.screen();

  int ops = 0;
  while (in.remaining_bytes() > 0 && ops++ < 64) {
    const int op = frontByte(in) % 6;
    const std::string row25 = s.rowText(wp::ScreenModel::kRows);
    const bool inWorkArea = s.row() < wp::ScreenModel::kRows;
    switch (op) {
      case 0: {
        const int row = frontByte(in) - 5;  // -5..250: off the screen too
        s.locate(row, frontByte(in) - 5);
        break;
      }
      case 1: {
        const int fg = frontByte(in) % 16;
        s.setColours(fg, frontByte(in) % 8);
        break;
      }
      case 2: s.write(in.ConsumeRandomLengthString(4000)); break;
      case 3: s.print(in.ConsumeRandomLengthString(200)); break;
      case 4: s.newLine(); break;
      case 5: {
        // A typed line: keys 0..255 and the key that means nothing.
        const std::string keys = in.ConsumeRandomLengthString(2000);
        std::string expected;
        for (unsigned char k : keys) {
          if (k == 13 || k == 10) break;
          if (k == 8 || k == 127) {
            if (!expected.empty()) expected.pop_back();
          } else if (k >= 32 && expected.size() < 255) {
            expected += static_cast<char>(k);
          }
          platform.key(k == 0 ? wp::kKeyNothing : k);
        }
        platform.key(wp::kKeyEnter);
        std::string got;
        try {
          got = platform.readLine();
        } catch (const wp::ProgramEnd&) {
          wp::fuzz::broken("a typed line ends at Enter, not by running out of keys");
        }
        while (platform.keysLeft() > 0) platform.waitKey();  // keys after an early Enter
        require(got == expected, "the typed line is what was typed", got);
        break;
      }
    }
    requireCursorOnScreen(s);
    for (int r = 1; r <= wp::ScreenModel::kRows; ++r)
      require(s.rowText(r).size() == wp::ScreenModel::kCols, "a row is 80 cells");
    if (inWorkArea && op >= 2) {
      require(s.rowText(wp::ScreenModel::kRows) == row25, "row 25 never scrolls nor is written from rows 1 to 24");
      require(s.row() < wp::ScreenModel::kRows, "writing on rows 1 to 24 keeps the cursor off row 25");
    }
  }
  return 0;
}
