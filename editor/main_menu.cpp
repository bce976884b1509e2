/*
 * Shows the main menu and turns the key pressed there into the program's next step. showMainMenu
 * clears the current record, waits for one key and leaves it in ed.menuKey; dispatchMenuKey must
 * run after it and maps that key to a Next value. A key without a meaning leads back to the menu.
 */
#include "editor/main_menu.h"

#include "common/byte_text.h"
#include "editor/screen_helpers.h"

namespace wp {

namespace {
constexpr std::string_view kMenuTitle = "Main menu selections";
constexpr std::string_view kMenuLine =
    "<E>dit  <F>ind  <L>ist  <A>dd  <C>heck <C>hange <Q>uit ";
constexpr std::string_view kListingStartPrompt =
    "Hit any key to stop                               ";
}  // namespace

Next showMainMenu(EditorState& ed) {
  // Files never stay open between calls, so "close all files" holds already.
  ed.record = WpRecord{};
  ed.notFound = false;
  ScreenModel& screen = ed.screen();
  screen.clear();
  showBanner(ed);
  showTitle(screen, kMenuTitle);
  showPrompt(screen, kMenuLine);
  ed.menuKey = upperKey(ed.pf.waitKey());
  return Next::Dispatch;
}

Next dispatchMenuKey(EditorState& ed) {
  // Find and edit share one path; the stored key itself is changed, so later readers of ed.menuKey
  // see E.
  if (ed.menuKey == 'F') ed.menuKey = 'E';
  ScreenModel& screen = ed.screen();
  switch (ed.menuKey) {
    case 'Q':
      screen.clear();
      screen.locate(25, 1);
      return Next::End;
    case 'L':
      ed.listing.linesListed = 0;
      ed.listing.jumpCount = 0;
      ed.listing.allMode = false;
      ed.listing.pageLines = 0;
      screen.clear();
      showPrompt(screen, kListingStartPrompt);
      screen.locate(1, 1);
      ed.listing.fromLetter = 'A';
      return Next::Listing;
    case 'A':
      return Next::AddPrompt;
    case 'E':
      return Next::FindPrompt;
    case 'C':
      return Next::MaintenanceMenu;
    default:
      return Next::MainMenu;
  }
}

}  // namespace wp
