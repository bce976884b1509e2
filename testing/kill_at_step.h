#pragma once
// Test support: a program killed at a chosen moment. The run goes on the
// real file layer in a child process, which is killed with SIGKILL just
// before the n-th low-level step of its Files: the files are left exactly as
// a crash right after the step before would leave them. A moment is a step,
// not a time, so a kill lands inside the work however busy the machine is.
//
//   const ChildRun whole = runInChild(run);               // counts the steps
//   for (int t = 0; t < trials; ++t) {
//     const ChildRun killed = runInChild(run, stepOfTrial(t, trials, whole.steps, rng));
//     ... killed.killed() ...                             // check the files
//   }
//
// `run` builds its Files with the FileFaults it is given and returns the
// status the child ends with; an exception out of it ends the child with 2.

#include <cstdint>
#include <functional>
#include <random>

#include "platform/files/files.h"

namespace wp {

using RunOnFiles = std::function<int(FileFaults*)>;

struct ChildRun {
  int status = 0;          // the exit status, or 128 + the signal
  std::uint64_t steps = 0;  // the steps of a run that ended (0 when killed)
  bool killed() const;      // ended by SIGKILL
};

// Runs `run` in a child process; with killAtStep > 0 the child is killed
// just before that step (a run with fewer steps ends as it would).
ChildRun runInChild(const RunOnFiles& run, std::uint64_t killAtStep = 0);

// The step at which trial `trial` of `trials` kills a run of `steps` steps:
// a random step of the trial's own stretch of 1..steps, the stretches equal
// and in order, so the kills cover the whole run whatever the seed.
std::uint64_t stepOfTrial(int trial, int trials, std::uint64_t steps, std::mt19937& rng);

}  // namespace wp
