/*
 * Looks up one callsign and reports its record as text lines or JSON. The parameters and the
 * normalised callsign give a file path, lookupRecord() searches with it, and its result decides
 * between the record with status 0 and the message in ed.recordDisplay with status 1.
 */
#include "editor/find_command.h"

#include <array>
#include <optional>
#include <string>
#include <utility>

#include "common/byte_text.h"
#include "editor/record_json.h"
#include "editor/record_lookup.h"
#include "editor/error_handler.h"
#include "editor/unattended_run.h"

namespace wp {

namespace {

void reportFields(Platform& pf, const WpRecord& r) {
  const std::array<std::pair<const char*, const std::string*>, 7> fields{{
      {"callsign", &r.callsign},
      {"homeBoard", &r.homeBoard},
      {"lastOn", &r.lastOn},
      {"expires", &r.expires},
      {"name", &r.name},
      {"zip", &r.zip},
      {"location", &r.location},
  }};
  for (const auto& [name, value] : fields) pf.report(std::string(name) + ": " + *value);
}

}  // namespace

int findCommand(Platform& pf, std::string_view typed, bool json) {
  EditorState ed(pf);
  return underErrorHandler(ed, [&] {
    // Loaded first because wpFileName() below needs these parameters to name the file.
    ed.parms = loadParms(ed.files());
    requireWpDirectory(ed);
    const std::string callsign = normaliseCallsign(std::string(typed));
    std::optional<std::string> path = wpFileName(callsign, ed.parms);
    // A path whose file does not exist is dropped, so lookupRecord() gets no path instead of the
    // name of a missing file.
    if (path && !ed.files().exists(*path)) path.reset();
    if (!lookupRecord(ed, callsign, path)) {
      pf.reportError(ed.recordDisplay);
      return 1;
    }
    if (json) pf.report(recordJson(ed.record));
    else reportFields(pf, ed.record);
    return 0;
  });
}

}  // namespace wp
