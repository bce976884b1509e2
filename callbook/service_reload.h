#pragma once
// callbookd-update --reload: after a change, the running callbookd of this
// user that reads the directory reads its files again. Found by the note it
// leaves beside its socket (service_note.h) and believed only when the
// socket's peer is that process; then, when a service manager runs it,
// `systemctl --user try-reload-or-restart UNIT` (the manager knows of the
// reload and keeps the unit's state), and otherwise SIGHUP to it. No
// process table is looked at.

#include <string>

#include "callbook/update_progress.h"

namespace wp {

// `dir` absolute and canonical. False when a reload was asked of a service
// and failed; true when every service found was reloaded, or none reads
// `dir` (said so).
bool reloadServicesReading(const std::string& dir, const std::string& xdgRuntimeDir, UpdateProgress& progress);

}  // namespace wp
