#pragma once
// Test support: a fault plan for the system-call seam (platform/
// system_calls.h). Handed to a Files at its construction (or to any code
// that makes its calls through a SystemCalls: it is a SystemFaults), it
// counts every step taken and can make one of them fail as if the system
// had returned an errno value:
//
//   FaultPlan faults;
//   Files files(dir.path(), &faults);
//   faults.failAt(3, ENOSPC);   // the third step from now fails, once
//
// steps() tells how many steps have run, so a test can learn the count of a
// path once and then fail each step in turn (fault_sweep.h).

#include <cstdint>
#include <string_view>

#include "platform/files/files.h"

namespace wp {

class FaultPlan : public FileFaults {
 public:
  // The n-th step from now fails with errnoValue; n == 0 clears the plan.
  void failAt(std::uint64_t n, int errnoValue) {
    faultAt_ = n == 0 ? 0 : steps_ + n;
    faultErrno_ = errnoValue;
  }
  void clearFault() { faultAt_ = 0; }
  std::uint64_t steps() const { return steps_; }

  int beforeStep(std::string_view, std::string_view) override {
    ++steps_;
    if (faultAt_ == 0 || steps_ != faultAt_) return 0;
    faultAt_ = 0;
    return faultErrno_;
  }

 private:
  std::uint64_t steps_ = 0;
  std::uint64_t faultAt_ = 0;  // 0: none
  int faultErrno_ = 0;
};

}  // namespace wp
