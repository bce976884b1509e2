#include "editor/screen_helpers.h"

#include <string>

#include "editor/box.h"

namespace wp {

namespace {
// Column 80 is never written by the clearing: a write there would leave the
// cursor past the end of row 25.
const std::string kBlankRow(79, ' ');

constexpr std::string_view kVersionLabel = "V2.13A:";
constexpr std::string_view kSmallMessage =
    " Your system is set up with the SMALL capacity format ";
constexpr std::string_view kLargeMessage =
    " Your system is set up with the MASTER/LARGE capacity format ";
}  // namespace

void showPrompt(ScreenModel& screen, std::string_view text) {
  screen.locate(25, 1);
  screen.write(kBlankRow);
  screen.locate(25, centreColumn(static_cast<int>(text.size())));
  screen.write(text);
}

void showTitle(ScreenModel& screen, std::string_view text) {
  for (int row = 16; row <= 18; ++row) {
    screen.locate(row, 1);
    screen.write(kBlankRow);
  }
  if (text.empty()) return;
  drawBox(screen, 16, 3, 18, 77);
  screen.locate(17, centreColumn(static_cast<int>(text.size())));
  screen.write(text);
}

void showBanner(EditorState& ed) {
  ScreenModel& screen = ed.screen();
  const int row = screen.row();
  const int col = screen.col();
  screen.locate(1, 10);
  screen.write("Varnel ");
  screen.write(kVersionLabel);
  screen.write(" White Pages editor");
  screen.locate(2, 25);
  screen.write("Working with ");
  screen.write(ed.parms.wpDir);
  screen.locate(row, col);

  std::string_view message = ed.parms.smallFormat() ? kSmallMessage : kLargeMessage;
  screen.locate(8, centreColumn(static_cast<int>(message.size())));
  screen.print(message);
}

void rememberCursor(EditorState& ed) { ed.savedCursor = CursorPos{ed.screen().row(), ed.screen().col()}; }

}  // namespace wp
