#include "testing/fault_sweep.h"

#include <stdexcept>
#include <string>

#include "platform/system/dos_error.h"

namespace wp {

int errorNumberOf(const std::function<void()>& op) {
  try {
    op();
  } catch (const DosError& e) {
    return e.number();
  }
  return 0;
}

std::uint64_t sweepFaults(FaultPlan& faults, int errnoValue, const std::function<void()>& setUp,
                          const std::function<void()>& op, const std::function<void(const FaultRun&)>& check) {
  // A first run warms what the Files remembers (the directories it mapped),
  // so the counted run and every faulty one take the same steps.
  setUp();
  faults.clearFault();
  errorNumberOf(op);
  setUp();
  const std::uint64_t start = faults.steps();
  const int clean = errorNumberOf(op);
  if (clean != 0) throw std::runtime_error("the path fails without a fault: error " + std::to_string(clean));
  const std::uint64_t count = faults.steps() - start;
  for (std::uint64_t n = 1; n <= count; ++n) {
    setUp();
    const std::uint64_t before = faults.steps();
    faults.failAt(n, errnoValue);
    FaultRun run;
    run.step = n;
    run.steps = count;
    run.escaped = errorNumberOf(op);
    run.struck = faults.steps() - before >= n;
    faults.clearFault();
    check(run);
  }
  return count;
}

}  // namespace wp
