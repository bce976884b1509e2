/*
 * Finds the services to reload by walking the notes in the socket directory, and reloads each one
 * that passes three tests: the note parses, its paths cover the directory, and the process at the
 * socket is the one it names. A service with a unit is reloaded through systemctl, any other by
 * SIGHUP. A reload that reports failure does not stop the walk; it only turns the final result
 * false.
 */
#include "callbook/service_reload.h"

#include <csignal>
#include <cstring>

#include "callbook/service_note.h"
#include "platform/files/files.h"
#include "platform/multiplex/multiplex.h"
#include "platform/process/program_run.h"

namespace wp {

namespace {

bool reload(const ServiceNote& note, const std::string& dir, UpdateProgress& progress) {
  const SystemCalls sys;
  if (!note.unit.empty()) {
    const int status = runProgram(sys, {"systemctl", "--user", "try-reload-or-restart", note.unit});
    if (status == 0) {
      progress.line("reloaded " + note.unit);
      return true;
    }
    progress.line("systemctl --user try-reload-or-restart " + note.unit + " failed (status " +
                  std::to_string(status) + ")");
    return false;
  }
  if (sys.stepOr("kill", std::to_string(note.pid), -1, [&](Sys s) { return s.kill(note.pid, SIGHUP); }) != 0) {
    progress.line("callbookd (process " + std::to_string(note.pid) + ") could not be asked to read " + dir +
                  " again: " + std::strerror(errno));
    return false;
  }
  progress.line("asked callbookd (process " + std::to_string(note.pid) + ") to read " + dir + " again");
  return true;
}

}  // namespace

bool reloadServicesReading(const std::string& dir, const std::string& xdgRuntimeDir, UpdateProgress& progress) {
  const std::string socketDir = multiplexSocketDir(xdgRuntimeDir);
  Files files("/");
  bool found = false, ok = true;
  // No socket directory means no service to ask, which ends as success with a line saying so.
  if (files.isDirectory(socketDir)) {
    for (const std::string& name : files.fileNamesIn(socketDir)) {
      if (name.size() < 5 || name.substr(name.size() - 4) != ".pid") continue;
      const std::optional<ServiceNote> note = parseServiceNote(files.readAll(socketDir + "/" + name));
      if (!note || !readsDirectory(*note, dir)) continue;
      const std::string socket = socketDir + "/" + name.substr(0, name.size() - 4) + ".sock";
      if (multiplexServiceProcess(socket) != note->pid) continue;  // a note its service left behind
      // Set before the attempt, so a failed reload is not also reported as no service found.
      found = true;
      // The call stands first so that it still runs after an earlier failure; with ok in front, &&
      // would skip it.
      ok = reload(*note, dir, progress) && ok;
    }
  }
  if (!found) progress.line("no running callbookd reads " + dir + ": nothing to reload");
  return ok;
}

}  // namespace wp
