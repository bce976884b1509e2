#pragma once
// Tells the service manager how a service stands (systemd's notify
// protocol: Type=notify units). Only when the manager started the service
// with NOTIFY_SOCKET set; run by hand, these do nothing. A message that
// cannot be delivered changes nothing for the service: it goes on, and the
// manager judges it by its own time limits.
//
//   notifyReady(status)      READY=1: the service answers (first start, or
//                            the end of a reload, however it ended);
//   notifyReloading(status)  RELOADING=1: a reload has started;
//   notifyStopping(status)   STOPPING=1: the service is ending (asked to, or
//                            on an error);
//   status                   STATUS=: one line for `systemctl status` (line
//                            ends become blanks).

#include <string>
#include <string_view>

namespace wp {

void notifyReady(std::string_view status);
void notifyReloading(std::string_view status);
void notifyStopping(std::string_view status);

// The user unit of the service manager this process runs in
// ("callbookd.service"), or empty when it runs in none (started by hand).
std::string managerUnit();

}  // namespace wp
