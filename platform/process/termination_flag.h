#pragma once
// A long job that a stop request must end at once (the callbook service's
// first load, before it serves): SIGINT and SIGTERM raise a flag the job
// polls, instead of waiting until the job is done.
//
// The handlers stay until others take their place (the service's own, once
// it serves: MultiplexService::stopOnTerminationSignals); the caller then
// looks at the flag once more, for a signal that came in between. The flag
// must be lock-free (std::atomic<bool> is on every target of this system),
// since it is set from a signal handler.

#include <atomic>

namespace wp {

void raiseFlagOnTerminationSignals(std::atomic<bool>& flag);

// The signal that raised the flag last (SIGINT or SIGTERM), 0 before any:
// for the exit status of a run that ended on it (128 plus the signal).
int lastTerminationSignal();

}  // namespace wp
