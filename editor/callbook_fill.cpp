#include "editor/callbook_fill.h"

#include <string>

#include "editor/callbook_client.h"
#include "editor/record_lookup.h"
#include "common/byte_text.h"

namespace wp {

bool usCallsign(std::string_view callsign) {
  if (callsign.empty()) return false;
  const std::string_view first3 = callsign.substr(0, 3);
  switch (callsign.front()) {
    case 'N':
    case 'W':
      return true;
    case 'A':
      return first3 < std::string_view("ALZ");
    case 'K':
      return first3 < std::string_view("KZZ");
    default:
      return false;
  }
}

void fillBlanksFromCallbook(EditorState& ed) {
  if (!ed.callbookPresent) return;
  if (!usCallsign(ed.record.callsign)) return;

  std::string name, zip, location;
  callbookLookup(ed.pf, ed.record.callsign, name, zip, location);

  // The record's own text as last read or stored; a record that never had
  // one is shown by its own line, never by another record's.
  const std::string text = ed.lastRecordTextValid ? ed.lastRecordText : ownRecordText(ed.record);

  if (name.empty() && !ed.dryRun) ed.files().append(kFindNotFileName, text + " \r\n");

  WpRecord& r = ed.record;
  if (isBlank(r.name)) r.name = name;
  if (isBlank(r.zip)) r.zip = zip;
  if (isBlank(r.location)) r.location = location;

  ScreenModel& screen = ed.screen();
  const std::string filled = "N~" + r.name + " Z~" + r.zip + " L~" + r.location;
  screen.print("CBlup " + text);
  screen.write(filled);
  if (ed.passRunning) ed.passReport += "CBlup " + text + filled;
}

}  // namespace wp
