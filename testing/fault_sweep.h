#pragma once
// Test support: I/O-error injection over a whole path of the programs.
//
// sweepFaults() runs `op` once to warm the Files (the directories it
// remembers), then once more without a fault to learn how many low-level
// file steps it takes (FaultPlan::steps), then once for every step 1..N with
// that step failing as if the system had returned `errnoValue`. `setUp`
// puts the board directory back before every run; after every faulty run
// `check` looks at what is left. The run of a fault that never struck (the
// path took fewer steps that time) is reported too, as struck == false, so a
// check can tell a vacuous run from a real one.
//
// `op` may let the DosError out (a plain operation) or handle it itself (a
// program whose error handler shows it); FaultRun::escaped carries the
// number of one that got out, 0 otherwise.

#include <cstdint>
#include <functional>

#include "testing/fault_plan.h"

namespace wp {

struct FaultRun {
  std::uint64_t step = 0;   // the step that failed, 1..steps
  std::uint64_t steps = 0;  // the count of steps of the path without a fault
  bool struck = false;      // the path reached the failing step
  int escaped = 0;          // the number of a DosError op let out, or 0
};

// The number of the DosError that `op` throws, 0 when it throws none.
int errorNumberOf(const std::function<void()>& op);

// Returns the count of steps of the path without a fault.
std::uint64_t sweepFaults(FaultPlan& faults, int errnoValue, const std::function<void()>& setUp,
                          const std::function<void()>& op, const std::function<void(const FaultRun&)>& check);

}  // namespace wp
