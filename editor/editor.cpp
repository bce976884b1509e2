#include "editor/editor.h"

#include "editor/browse.h"
#include "editor/callbook_client.h"
#include "editor/callbook_fill.h"
#include "editor/entry_prompts.h"
#include "editor/error_handler.h"
#include "editor/main_menu.h"
#include "editor/maintenance_menu.h"
#include "editor/maintenance_pass.h"
#include "editor/record_screen.h"
#include "editor/screen_helpers.h"
#include "editor/reject_file.h"

namespace wp {

namespace {

// Start-up up to the main menu: the callbook check, the colours, the saved
// cursor, the configuration, and an old FIND.NOT removed.
// (The command line is main.cpp's: runEditor is the screens.)
void startUp(EditorState& ed) {
  ed.callbookPresent = probeCallbook(ed.pf);
  ScreenModel& screen = ed.screen();
  screen.setColours(14, 9);
  rememberCursor(ed);
  ed.parms = loadParms(ed.files());
  // Created first, so that a board where no FIND.NOT can be made or removed
  // is an error at start-up whether or not an earlier run left the file.
  ed.writer().createFile(kFindNotFileName);
  ed.writer().removeFile(kFindNotFileName);
}

// One step of the main loop: the activity `next` names, which returns where
// to go after it.
Next runActivity(EditorState& ed, Next next) {
  switch (next) {
    case Next::MainMenu:
      return showMainMenu(ed);
    case Next::Dispatch:
      return dispatchMenuKey(ed);
    case Next::Listing:
      return startListing(ed);
    case Next::ViewRejects:
      return viewRejects(ed);
    case Next::FindPrompt:
      return findPrompt(ed);
    case Next::FindPromptRead:
      return findPromptRead(ed);
    case Next::AddPrompt:
      return addPrompt(ed);
    case Next::RecordScreen:
      return recordScreen(ed);
    case Next::MaintenanceMenu:
      return maintenanceMenu(ed);
    case Next::MaintenancePass:
      return runMaintenancePass(ed);
    case Next::End:
      break;
  }
  return Next::End;
}

}  // namespace

int runEditor(Platform& pf) {
  EditorState ed(pf);
  // The general error handler is the catch around start-up and the loop:
  // any failure is reported by number and ends the editor.
  return underErrorHandler(ed, [&] {
    startUp(ed);
    Next next = Next::MainMenu;
    while (next != Next::End) next = runActivity(ed, next);
    return 0;
  });
}

}  // namespace wp
