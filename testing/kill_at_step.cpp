/*
 * Runs a function in a forked child that counts its file steps and can kill itself just before a
 * chosen one. The child sends its count through a pipe, and the parent reads that before it reaps
 * the child. A run without a kill gives the count from which stepOfTrial picks a step.
 */
#include "testing/kill_at_step.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <stdexcept>

#include "testing/fault_plan.h"

namespace wp {
namespace {

// Counts the steps and kills this process before the chosen one.
class KillAt : public FaultPlan {
 public:
  explicit KillAt(std::uint64_t at) : at_(at) {}
  int beforeStep(std::string_view what, std::string_view path) override {
    // The base call counts this step first, so a kill at step 3 leaves two steps done.
    const int e = FaultPlan::beforeStep(what, path);
    if (at_ != 0 && steps() == at_) ::raise(SIGKILL);
    return e;
  }

 private:
  std::uint64_t at_;
};

[[noreturn]] void childBody(const RunOnFiles& run, std::uint64_t killAtStep, int reportFd) {
  int status = 2;
  KillAt plan(killAtStep);
  try {
    status = run(&plan);
  } catch (...) {
    status = 2;
  }
  const std::uint64_t steps = plan.steps();
  [[maybe_unused]] const ssize_t n = ::write(reportFd, &steps, sizeof steps);
  ::_exit(status);
}

}  // namespace

bool ChildRun::killed() const { return status == 128 + SIGKILL; }

ChildRun runInChild(const RunOnFiles& run, std::uint64_t killAtStep) {
  int report[2];
  if (::pipe(report) != 0) throw std::runtime_error("pipe");
  // Output still buffered here would be copied into the child and could be printed twice.
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork");
  if (pid == 0) {
    ::close(report[0]);
    childBody(run, killAtStep, report[1]);
  }
  ::close(report[1]);
  ChildRun result;
  std::uint64_t steps = 0;
  ssize_t got;
  // A killed child writes nothing; its end closes the pipe, read returns 0 and result.steps keeps
  // its initial value.
  while ((got = ::read(report[0], &steps, sizeof steps)) < 0 && errno == EINTR) {
  }
  if (got == static_cast<ssize_t>(sizeof steps)) result.steps = steps;
  ::close(report[0]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

std::uint64_t stepOfTrial(int trial, int trials, std::uint64_t steps, std::mt19937& rng) {
  if (steps == 0 || trials <= 0) return 1;
  // Each trial draws from its own slice: 10 steps in 4 trials give 1-2, 3-5, 6-7 and 8-10.
  const std::uint64_t from = 1 + steps * static_cast<std::uint64_t>(trial) / static_cast<std::uint64_t>(trials);
  std::uint64_t to = steps * static_cast<std::uint64_t>(trial + 1) / static_cast<std::uint64_t>(trials);
  // With fewer steps than trials a slice can be empty: 2 steps, 4 trials, trial 0 gives from 1, to
  // 0.
  if (to < from) to = from;
  return std::uniform_int_distribution<std::uint64_t>(from, to)(rng);
}

}  // namespace wp
