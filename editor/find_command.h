#pragma once
// `varnel --find CALLSIGN`: the record of a callsign for scripts and other
// programs of the board, found as Find/Edit finds it (the callsign taken as
// typed at its prompt, its file by the file set's naming rule, the record
// by "C~" + callsign + " " in that file), and reported through the platform
// as seven lines "name: value", the fields of the record in their order
// (callsign, homeBoard, lastOn, expires, name, zip, location).

#include <string_view>

#include "platform/platform.h"

namespace wp {

// Reads PARMS.ZQ and looks the callsign up. Found: the seven lines, status
// 0. Not found: the not-found message of Find/Edit as an error line, status
// 1; nothing is written (a missing White Pages file is not created, as
// Find/Edit would). An error: the general handler's error line, status 1.
// With `json`, the record is one JSON object on one line (record_json.h).
int findCommand(Platform& pf, std::string_view callsign, bool json = false);

}  // namespace wp
