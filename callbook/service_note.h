#pragma once
// The note a serving callbookd leaves beside its socket ("5B.pid" beside
// "5B.sock", in the user's own socket directory), so that callbookd-update
// --reload finds the service that reads a directory without looking
// through the process table:
//
//   line 1   its process id
//   line 2   its unit when a service manager runs it ("callbookd.service"),
//            "-" otherwise
//   then     one line per file argument, as an absolute path
//
// Written (atomically) once the service answers, removed when it ends. A
// note is only a claim: its reader believes the process id only when the
// socket's own peer is that process and this user's
// (multiplexServiceProcess), so a stale note of a killed service, or one a
// reused process id would fit, is passed over.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace wp {

struct ServiceNote {
  int pid = 0;
  std::string unit;                // empty: not run by a service manager
  std::vector<std::string> paths;  // absolute
};

std::string serviceNotePath(const std::string& socketPath);
std::string serviceNoteText(const ServiceNote& note);
// Nothing when the text is no note.
std::optional<ServiceNote> parseServiceNote(std::string_view text);
// Whether the service reads `dir` (an absolute, canonical path): the
// directory itself, or a file in it, is among its arguments.
bool readsDirectory(const ServiceNote& note, const std::string& dir);

}  // namespace wp
