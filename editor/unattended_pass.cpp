#include "editor/unattended_pass.h"

#include "editor/callbook_client.h"
#include "editor/maintenance_pass.h"
#include "editor/callbook_fill.h"
#include "editor/screen_helpers.h"
#include "editor/error_handler.h"
#include "editor/unattended_run.h"
#include "platform/multiplex/multiplex.h"

namespace wp {

int runPassRequest(Platform& pf, const PassRequest& request) {
  EditorState ed(pf);
  return underErrorHandler(ed, [&] {
    // The editor's start-up, less the screen: the callbook is asked only
    // when the pass may fill from it, and FIND.NOT (the callsigns a fill
    // did not find) is begun afresh only by a run that may write it.
    ed.callbookPresent = request.fill && probeCallbook(pf);
    // Said, not only done without: a run as another user (root on a
    // board's behalf) looks in that user's place, and may find none there.
    if (request.fill && !ed.callbookPresent)
      pf.reportError("--fill: no callbook answers at " +
                     multiplexSocketPath(pf.env("XDG_RUNTIME_DIR").value_or(""), samapiIdentifier(pf)) +
                     "; nothing is filled");
    ed.screen().setColours(14, 9);
    rememberCursor(ed);
    ed.parms = loadParms(ed.files());
    requireWpDirectory(ed);
    if (request.fill && !request.dryRun) {
      ed.files().touch(kFindNotFileName);
      ed.files().remove(kFindNotFileName);
    }
    ed.criteria = request.criteria;
    ed.criteria.askFirst = false;
    ed.startLetter = 'A';
    ed.fillAllBlanks = request.fill;
    ed.neverAskFill = !request.fill;
    ed.dryRun = request.dryRun;
    runMaintenancePass(ed);
    return 0;
  });
}

}  // namespace wp
