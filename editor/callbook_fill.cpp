/*
 * Fills the blank fields of a record from one callbook lookup; the record text chosen at the start
 * goes both to FIND.NOT and to the screen, which is written only after a lookup was made.
 */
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
      // Compared byte by byte, a shorter text sorting first: "AL0" and a lone "A" pass, "ALZ" and
      // "AM0" do not.
      return first3 < std::string_view("ALZ");
    case 'K':
      return first3 < std::string_view("KZZ");
    default:
      return false;
  }
}

bool fillFromCallbook(Platform& pf, BoardWriter& writer, bool callbookPresent, WpRecord& record,
                      std::string_view recordText) {
  if (!callbookPresent || !usCallsign(record.callsign)) return false;
  std::string name, zip, location;
  // The result is not needed: a miss leaves these locals empty, so the empty name below covers
  // both an unknown callsign and an entry without a name.
  callbookLookup(pf, record.callsign, name, zip, location);
  if (name.empty()) writer.appendReport(kFindNotFileName, std::string(recordText) + " \r\n");
  if (isBlank(record.name)) record.name = name;
  if (isBlank(record.zip)) record.zip = zip;
  if (isBlank(record.location)) record.location = location;
  return true;
}

void showFilled(ScreenModel& screen, const WpRecord& r, std::string_view recordText) {
  screen.print("CBlup " + std::string(recordText));
  screen.write("N~" + r.name + " Z~" + r.zip + " L~" + r.location);
}

void fillBlanksFromCallbook(EditorState& ed) {
  // The record's own text as last read; a record that never had one is
  // shown by its own line, never by another record's.
  const std::string text = ed.lastRecordTextValid ? ed.lastRecordText : ownRecordText(ed.record);
  // The text was copied before the fill, so it lacks the new values; the second screen line shows
  // them.
  if (fillFromCallbook(ed.pf, ed.writer(), ed.callbookPresent, ed.record, text)) showFilled(ed.screen(), ed.record, text);
}

}  // namespace wp
