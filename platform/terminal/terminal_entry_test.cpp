#include "platform/terminal/terminal_entry.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "platform/terminal/terminal_renderer.h"
#include "testing/renderer_scenario.h"
#include "testing/virtual_terminal.h"

namespace wp {
namespace {

std::string bytesOf(const std::string& name) {
  std::ifstream in(std::string(RENDERER_BYTES_DIR) + "/" + name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string scenarioOn(const TerminalCodes& codes, bool utf8) {
  TerminalRenderer renderer(utf8, codes);
  return rendererScenarioBytes(renderer);
}

// The terminals the screens were made on get, from their entries, exactly
// the bytes they got before any entry was read.
TEST(TerminalEntry, TheTerminalsOfOldGetTheirBytesAsBefore) {
  const std::string utf8 = bytesOf("utf8.bin");
  const std::string ascii = bytesOf("ascii.bin");
  ASSERT_GT(utf8.size(), 10000u);
  ASSERT_GT(ascii.size(), 10000u);
  for (const char* term : {"xterm-256color", "screen", "linux", "tmux-256color"}) {
    SCOPED_TRACE(term);
    const TerminalEntry entry = readTerminalEntry(term);
    ASSERT_TRUE(entry.codes) << entry.why;
    EXPECT_TRUE(scenarioOn(*entry.codes, true) == utf8) << "UTF-8";
    EXPECT_TRUE(scenarioOn(*entry.codes, false) == ascii) << "ASCII";
  }
}

TEST(TerminalEntry, ATerminalThatCannotPlaceTheCursorHasNoCodesAndAReason) {
  const struct {
    const char* term;
    const char* why;
  } cases[] = {
      {nullptr, "TERM is not set"},
      {"", "TERM is not set"},
      {"dumb", "TERM=dumb: this terminal cannot place the cursor"},
      {"no-such-terminal-27", "TERM=no-such-terminal-27: the terminfo database has no such terminal"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.term ? c.term : "(unset)");
    const TerminalEntry entry = readTerminalEntry(c.term);
    EXPECT_FALSE(entry.codes);
    EXPECT_EQ(entry.why.rfind(c.why, 0), 0u) << entry.why;
  }
}

// A VT100 has no colours: no colour is sent, and every character stands
// where the model has it.
TEST(TerminalEntry, WithoutColoursTheScreenKeepsItsLayoutInPlainAttributes) {
  const TerminalEntry entry = readTerminalEntry("vt100");
  ASSERT_TRUE(entry.codes) << entry.why;
  EXPECT_EQ(entry.codes->colours, 0);
  TerminalRenderer renderer(false, *entry.codes);
  VirtualTerminal terminal(25, 80, false);
  ScreenModel model;
  terminal.feed(renderer.begin());
  model.setColours(14, 9);
  model.clear();
  model.locate(17, 30);
  model.write("Main menu selections");
  for (int i = 0; i < 30; ++i) model.print("line " + std::to_string(i));
  model.locate(25, 12);
  model.write("<E>dit  <F>ind  <L>ist");
  const std::string frame = renderer.render(model);
  terminal.feed(frame);
  for (std::size_t at = frame.find("\x1b["); at != std::string::npos; at = frame.find("\x1b[", at + 1)) {
    const std::size_t end = frame.find_first_of("ABCDHJKmr", at + 2);
    if (end != std::string::npos && frame[end] == 'm') ADD_FAILURE() << "a colour: " << frame.substr(at, end - at + 1);
  }
  for (int r = 1; r <= 25; ++r) {
    std::string shown;
    for (int c = 1; c <= 80; ++c) shown += static_cast<char>(terminal.at(r, c).ch);
    EXPECT_EQ(shown, model.rowText(r)) << "row " << r;
  }
}

// A terminal outside the ANSI family (a VT52) gets its entry's own strings:
// no ECMA-48 sequence at all, its cursor addressing for every move.
TEST(TerminalEntry, OtherTerminalsGetTheirEntrysOwnStrings) {
  const TerminalEntry entry = readTerminalEntry("vt52");
  ASSERT_TRUE(entry.codes) << entry.why;
  EXPECT_EQ(entry.codes->family, TerminalCodes::Family::kTerminfo);
  const std::string bytes = scenarioOn(*entry.codes, false);
  EXPECT_EQ(bytes.find("\x1b["), std::string::npos);
  EXPECT_EQ(bytes.rfind("\x1bH\x1bJ", 0), 0u) << "begins with its clear";
  // A whole row drawn ends past column 80, where the cursor is not known:
  // the next row starts with its address (row 25, column 1: ESC Y 8 blank).
  EXPECT_NE(bytes.find("\x1bY8 "), std::string::npos);
}

}  // namespace
}  // namespace wp
