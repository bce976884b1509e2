// The terminal renderer: what a person sees is what the screen model holds.
// Arbitrary frames (text with any bytes, line ends, scrolling, clears,
// colours, cursor moves, in any mix between two renders, in the UTF-8 and
// the ASCII form) are drawn into a small virtual terminal; after every frame
// each cell shows the model's glyph in the model's colours (the background
// alone for blank cells) and the terminal's cursor stands at the model's.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_check.h"
#include "platform/text/cp437.h"
#include "platform/terminal/screen_model.h"
#include "platform/terminal/terminal_renderer.h"
#include "testing/virtual_terminal.h"

using wp::fuzz::require;

namespace {

char32_t decodeOne(std::string_view s) {
  const auto b = static_cast<unsigned char>(s[0]);
  if (b < 0x80) return b;
  int n = (b & 0xE0) == 0xC0 ? 1 : (b & 0xF0) == 0xE0 ? 2 : 3;
  char32_t cp = b & (0x3F >> n);
  for (int i = 1; i <= n; ++i) cp = (cp << 6) | (static_cast<unsigned char>(s[i]) & 0x3F);
  return cp;
}

int frontByte(FuzzedDataProvider& in) {
  const auto b = in.ConsumeBytes<std::uint8_t>(1);
  return b.empty() ? 0 : b[0];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  const bool utf8 = frontByte(in) & 1;
  wp::ScreenModel model;
  wp::TerminalRenderer renderer(utf8);
  wp::VirtualTerminal term(wp::ScreenModel::kRows, wp::ScreenModel::kCols, utf8);
  term.feed(renderer.begin());

  for (int frame = 0; frame < 12 && in.remaining_bytes() > 0; ++frame) {
    const int ops = frontByte(in) % 8 + 1;
    for (int i = 0; i < ops && in.remaining_bytes() > 0; ++i) {
      switch (frontByte(in) % 6) {
        case 0: {
          const int row = frontByte(in) % 27;
          model.locate(row, frontByte(in) % 82);
          break;
        }
        case 1: {
          const int fg = frontByte(in) % 16;
          model.setColours(fg, frontByte(in) % 16);
          break;
        }
        case 2: model.write(in.ConsumeRandomLengthString(300)); break;
        case 3: model.print(in.ConsumeRandomLengthString(100)); break;
        case 4: model.clear(); break;
        case 5:
          for (int n = frontByte(in) % 30; n > 0; --n) model.newLine();
          break;
      }
    }
    term.feed(renderer.render(model));
    require(term.unknown().empty(), "the renderer speaks only plain ANSI", term.unknown());
    for (int r = 1; r <= wp::ScreenModel::kRows; ++r) {
      for (int c = 1; c <= wp::ScreenModel::kCols; ++c) {
        const wp::Cell& m = model.cell(r, c);
        const auto& t = term.at(r, c);
        const char32_t want = utf8 ? decodeOne(wp::cp437ToUtf8(m.ch)) : static_cast<unsigned char>(wp::cp437ToAscii(m.ch));
        const bool blank = m.ch == ' ' || m.ch == 0 || m.ch == 255;
        const std::string where = "row " + std::to_string(r) + " col " + std::to_string(c);
        require(t.ch == want || (blank && t.ch == U' '), "each cell shows the model's glyph", where);
        require(t.bg == m.bg, "each cell shows the model's background", where);
        if (!blank) require(t.fg == m.fg, "each glyph shows the model's colour", where);
      }
    }
    require(term.row() == model.row() && term.col() == model.col(), "the cursor stands where the model's is",
            std::to_string(term.row()) + "," + std::to_string(term.col()) + " vs " + std::to_string(model.row()) +
                "," + std::to_string(model.col()));
  }
  return 0;
}
