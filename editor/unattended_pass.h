#pragma once
// A maintenance pass started from the command line: the very pass of the
// maintenance menu (maintenance_pass.h) with the criteria its dialog would
// have set and the "all" answers given up front, so that nothing is asked:
// no deletion or change is asked about first, the pass starts at "A", and
// blank fields are filled from the callbook only when asked for (then all
// of them, as the fill offer's "All"), and only when the service answers
// at the start. Nothing is drawn; the report (pass_report.h) is the run's
// output. A dry run gives the pass the dry run's board writer: it decides
// and reports the same, and writes nothing.

#include "editor/editor_state.h"

namespace wp {

struct PassRequest {
  PassCriteria criteria;  // at most one criterion on; askFirst is ignored
  bool fill = false;
  bool dryRun = false;  // decide and report, write nothing
};

// Reads PARMS.ZQ and runs the pass on the platform; returns the exit
// status (0 after the summary, 1 after the general error handler).
int runPassRequest(Platform& pf, const PassRequest& request);

}  // namespace wp
