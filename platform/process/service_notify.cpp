#include "platform/process/service_notify.h"

#include <chrono>
#include <string>

#include <systemd/sd-daemon.h>
#include <systemd/sd-login.h>

#include <cstdlib>

namespace wp {

namespace {

std::string statusField(std::string_view status) {
  std::string line(status);
  for (char& c : line)
    if (c == '\n' || c == '\r') c = ' ';
  return "STATUS=" + line;
}

void notify(const std::string& message) {
  // Without NOTIFY_SOCKET sd_notify does nothing; a failure to deliver is
  // the manager's to judge (see the header), so its result is not needed.
  [[maybe_unused]] const int delivered = ::sd_notify(0, message.c_str());
}

}  // namespace

void notifyReady(std::string_view status) { notify("READY=1\n" + statusField(status)); }

void notifyReloading(std::string_view status) {
  // The time of the reload's start on the monotonic clock, which newer
  // managers ask of a reload (steady_clock is CLOCK_MONOTONIC here).
  const auto usec = std::chrono::duration_cast<std::chrono::microseconds>(
                        std::chrono::steady_clock::now().time_since_epoch())
                        .count();
  notify("RELOADING=1\nMONOTONIC_USEC=" + std::to_string(usec) + "\n" + statusField(status));
}

void notifyStopping(std::string_view status) { notify("STOPPING=1\n" + statusField(status)); }

std::string managerUnit() {
  // A manager that runs a service gives it an invocation id; a process
  // started by hand in a session's scope has a unit too, but no id.
  if (!std::getenv("INVOCATION_ID")) return "";
  char* unit = nullptr;
  if (::sd_pid_get_user_unit(0, &unit) < 0 || !unit) return "";
  std::string name(unit);
  std::free(unit);
  return name;
}

}  // namespace wp
