#pragma once
// Varnel, the White Pages editor: start-up, the main loop over activities,
// and the general error handler around it.

#include "editor/editor_state.h"

namespace wp {

// Runs the editor on a platform until it ends; returns the exit status.
int runEditor(Platform& pf);

}  // namespace wp
