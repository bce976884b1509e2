#pragma once
// A fixed run of screens for the terminal renderer: the editor's colours,
// its box lines and prompts, text that wraps, listings that scroll rows 1 to
// 24 (one line and many at once), clears, colour changes of every kind and
// cursor moves near and far, each frame rendered, then the end. The same
// calls every time (the moves come from a seeded mt19937, whose sequence
// the standard fixes), so the bytes a renderer sends for it can be kept and
// compared: testing/renderer_bytes/ holds them as the renderer sent them
// before it read the terminal's entry.

#include <cstdint>
#include <random>
#include <string>

#include "platform/terminal/screen_model.h"

namespace wp {

template <typename Renderer>
std::string rendererScenarioBytes(Renderer& renderer) {
  ScreenModel m;
  std::string out = renderer.begin();
  out += renderer.render(m);
  m.setColours(14, 9);  // the editor's colours
  m.clear();
  m.locate(16, 3);
  m.write("\xC9" + std::string(74, '\xCD') + "\xBB");
  m.locate(17, 3);
  m.write("\xBA");
  m.locate(17, 30);
  m.write("Main menu selections");
  m.locate(17, 77);
  m.write("\xBA");
  m.locate(25, 12);
  m.write("<E>dit  <F>ind  <L>ist  <A>dd  <C>heck <C>hange <Q>uit ");
  out += renderer.render(m);
  std::mt19937 rng(27);
  for (int step = 0; step < 600; ++step) {
    const std::uint32_t v = rng();
    switch (v % 9) {
      case 0: m.locate(1 + (v >> 4) % 25, 1 + (v >> 9) % 80); break;
      case 1:
      case 2: {
        std::string text;
        for (std::uint32_t n = (v >> 4) % 40; n > 0; --n) text += static_cast<char>(0x20 + rng() % 0xE0);
        m.write(text);
        break;
      }
      case 3: m.print("Ok  12 3C~KB6ABA Q~N0HUB.#NOCAL.CA.USA.NA O~910906 N~ALICE"); break;
      case 4:
        for (std::uint32_t n = (v >> 4) % 30; n > 0; --n) m.newLine();
        break;
      case 5: m.setColours((v >> 4) & 15, (v >> 8) & 15); break;
      case 6:
        if ((v >> 4) % 8 == 0) m.clear();
        m.setColours(14, 9);
        break;
      default: out += renderer.render(m); break;
    }
  }
  out += renderer.render(m);
  out += renderer.end(m);
  return out;
}

}  // namespace wp
