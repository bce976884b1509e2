#pragma once
// The sorter's general error handler and its log, ERROR.LOG.
//
// Every run-time error of the sorter after its first screen ends here: the
// error is named on row 12 in words, the bell sounds, and one entry of five
// lines is appended to ERROR.LOG in the current directory:
//   "*** Morvalin *** Execution error # 53"
//   ""
//   ""
//   "Last file opened SORT.WP"        (left out when no file is named)
//   66 dashes
// each line ending with CR LF. The log is only ever appended to.

#include <string>
#include <string_view>

#include "common/error_text.h"
#include "platform/platform.h"

namespace wp {

inline constexpr const char* kErrorLogName = "ERROR.LOG";

// The log entry for an error, CR LF after every line.
std::string errorLogEntry(int number, std::string_view lastFileOpened);

// Handles one error: the screen line "Execution Error #" + number shown as a
// number + " " + words at row 12, column 12; the bell; the log entry. A
// failure while the entry is written is not handled again: it is named on
// row 14 instead and nothing more is tried. The error is also reported
// through the platform as one error line: its number, its words and the
// file. The caller then ends the program with kSorterErrorStatus.
void sorterError(Platform& platform, int number, std::string_view lastFileOpened);

// The exit status of a run the error handler ended (and of one that found
// no PARMS.ZQ), so that a script or a timer sees the failure.
inline constexpr int kSorterErrorStatus = 1;

}  // namespace wp
