#pragma once
// One whole run of a board program on the scripted platform, for the tests
// where several programs work on one board at once (in threads or in child
// processes). Header-only: for tests that link the editor and the sorter.
//
// Both read the board's PARMS.ZQ as parmsZq() writes it (the tests write
// that text to the board).

#include <stdexcept>

#include "common/parms.h"
#include "editor/editor_state.h"
#include "editor/maintenance_pass.h"
#include "platform/files/files.h"
#include "sorter/sorter.h"
#include "testing/parms_zq.h"
#include "testing/scripted_platform.h"

namespace wp {

// The plain check pass over the whole set, from letter A.
inline void runPass(Files& files) {
  ScriptedPlatform pf(files);
  EditorState ed(pf);
  ed.parms = parseParms(parmsZq());
  ed.maintenance.startLetter = 'A';
  runMaintenancePass(ed);
}

// One sort of the set, continued with "C"; a run that reaches the error
// handler throws, so a child process running it ends with a failure.
inline void runSorterOnce(Files& files) {
  ScriptedPlatform pf(files);
  pf.key('C');
  if (runSorter(pf) != 0) throw std::runtime_error("sorter: " + pf.screen().rowTrimmed(12));
}

}  // namespace wp
