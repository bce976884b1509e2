/*
 * Draws the fixed parts of an editor screen on the ScreenModel: prompt, title box and banner.
 * Positions are absolute, so a caller whose listing must go on after a prompt calls rememberCursor
 * first, which keeps the position in the EditorState.
 */
#include "editor/screen_helpers.h"

#include <string>

#include "editor/box.h"
#include "platform/centred_text.h"

namespace wp {

namespace {
constexpr std::string_view kVersionLabel = "V2.13A:";
constexpr std::string_view kSmallMessage =
    " Your system is set up with the SMALL capacity format ";
constexpr std::string_view kLargeMessage =
    " Your system is set up with the MASTER/LARGE capacity format ";
}  // namespace

void showPrompt(ScreenModel& screen, std::string_view text) { showCentred(screen, 25, text); }

void showTitle(ScreenModel& screen, std::string_view text) {
  for (int row = 16; row <= 18; ++row) blankRow(screen, row);
  // Returning only after the blanking lets an empty text erase the previous title with its box.
  if (text.empty()) return;
  drawBox(screen, 16, 3, 18, 77);
  writeCentred(screen, 17, text);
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

  // ed.parms has to be loaded by now, or the format named here is not the board's.
  std::string_view message = ed.parms.smallFormat() ? kSmallMessage : kLargeMessage;
  screen.locate(8, centreColumn(static_cast<int>(message.size())));
  screen.print(message);
}

void rememberCursor(EditorState& ed) { ed.savedCursor = CursorPos{ed.screen().row(), ed.screen().col()}; }

}  // namespace wp
