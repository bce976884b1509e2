#include "platform/process/worker_thread.h"

#include <csignal>

#include "platform/system/system_calls.h"

namespace wp {

std::thread startWorkerThread(std::function<void()> body) {
  // A new thread starts with its creator's signal mask: held here for the
  // creation, it stays held in the worker for good.
  sigset_t held;
  sigemptyset(&held);
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGWINCH}) sigaddset(&held, sig);
  sigset_t old;
  Sys::holdSignals(held, &old);
  struct Restore {
    const sigset_t& old;
    ~Restore() { Sys::restoreSignals(old); }
  } restore{old};
  return std::thread(std::move(body));
}

}  // namespace wp
