#pragma once
// Test support: a fault plan for code that runs on several threads at once
// (a service loop beside its clients), where the count of steps depends on
// which side is quicker. Instead of the n-th step it fails the first step of
// a given name asked after arming, once, and tells when it struck:
//
//   StepFaults faults;
//   MultiplexService service(dir, 0x99, handler, {}, &faults);
//   faults.failNext("recv", EIO);
//   ... a call ...
//   faults.waitStruck(std::chrono::seconds(30));
//
// names() lists the names of the steps asked since forgetNames(), each
// once, in the order first asked: the steps a sweep fails in turn.
//
// To tie a fault to one call rather than to whichever step of that name
// comes next, arm it while the other side is idle: waitLastStep("poll")
// after a call's answer came back waits until the service loop is back at
// its wait with everything of that call done (its poll is asked again only
// then), so the next steps it asks are those of the next call.

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/system/system_calls.h"

namespace wp {

class StepFaults : public SystemFaults {
 public:
  void failNext(std::string what, int errnoValue) {
    std::lock_guard hold(mu_);
    armed_ = std::move(what);
    errno_ = errnoValue;
    struck_ = false;
  }
  bool struck() const {
    std::lock_guard hold(mu_);
    return struck_;
  }
  // Waits for the armed fault to strike, at most `bound`.
  bool waitStruck(std::chrono::milliseconds bound) {
    std::unique_lock hold(mu_);
    return changed_.wait_for(hold, bound, [this] { return struck_; });
  }
  // Waits, at most `bound`, until the step asked last is `what`.
  bool waitLastStep(std::string_view what, std::chrono::milliseconds bound) {
    std::unique_lock hold(mu_);
    return changed_.wait_for(hold, bound, [&] { return last_ == what; });
  }
  std::vector<std::string> names() const {
    std::lock_guard hold(mu_);
    return names_;
  }
  void forgetNames() {
    std::lock_guard hold(mu_);
    names_.clear();
  }

  int beforeStep(std::string_view what, std::string_view) override {
    std::lock_guard hold(mu_);
    if (std::find(names_.begin(), names_.end(), what) == names_.end()) names_.emplace_back(what);
    last_ = what;
    changed_.notify_all();
    if (armed_.empty() || armed_ != what) return 0;
    armed_.clear();
    struck_ = true;
    return errno_;
  }

 private:
  mutable std::mutex mu_;
  std::condition_variable changed_;
  std::vector<std::string> names_;
  std::string armed_;
  std::string last_;
  int errno_ = 0;
  bool struck_ = false;
};

}  // namespace wp
