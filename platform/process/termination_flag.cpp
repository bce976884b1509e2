/*
 * A signal handler reaches the caller's flag through a global pointer, so the flag must outlive
 * the handlers.
 */
#include "platform/process/termination_flag.h"

#include <csignal>

namespace wp {

namespace {

std::atomic<std::atomic<bool>*> gFlag{nullptr};
std::atomic<int> gSignal{0};

extern "C" void onTermination(int signo) {
  // Stored before the flag, so a job that sees the flag raised also finds the number.
  gSignal.store(signo);
  std::atomic<bool>* flag = gFlag.load();
  if (flag) flag->store(true);
}

}  // namespace

int lastTerminationSignal() { return gSignal.load(); }

void raiseFlagOnTerminationSignals(std::atomic<bool>& flag) {
  static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");
  // Set before the handlers, so the first signal finds its flag.
  gFlag.store(&flag);
  struct sigaction sa {};
  sa.sa_handler = onTermination;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  ::sigaction(SIGINT, &sa, nullptr);
  ::sigaction(SIGTERM, &sa, nullptr);
}

}  // namespace wp
