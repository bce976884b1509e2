/*
 * Finds a callsign's record in the text of its file and turns records into the text the screen
 * shows. lookupRecord leaves its outcome in the editor state: the record and its raw text, or the
 * not-found message. recordDisplay is a stored text that showRecord prints as it stands, so
 * buildRecordDisplay has to run after the record changes and before it is shown.
 */
#include "editor/record_lookup.h"

#include <array>
#include <utility>

namespace wp {

std::string notFoundMessage(std::string_view callsign, const ParmsConfig& parms) {
  std::string text = "Callsign - ";
  text += callsign;
  text += " is not in the WP file at ";
  text += parms.boardSign;
  text += "\r\n";
  return text;
}

bool lookupRecord(EditorState& ed, std::string callsign, const std::optional<std::string>& path) {
  std::optional<std::size_t> pos;
  std::string text;
  if (path) {
    text = readWpFile(ed.files(), *path);
    pos = findRecord(text, callsign);
  }
  // The position stays empty both when there is no path and when the text holds no match, so one
  // branch serves both cases.
  if (!pos) {
    ed.recordDisplay = notFoundMessage(callsign, ed.parms);
    ed.pf.tone(1000, 1);
    ed.notFound = true;
    return false;
  }
  ed.notFound = false;
  ed.record = WpRecord{};
  ed.lastRecordText = std::string(recordTextAt(text, *pos)) + " ";
  ed.lastRecordTextValid = true;
  ed.record = parseRecord(text, *pos);
  return true;
}

std::string recordDisplayText(const WpRecord& r) {
  const std::array<std::pair<std::string_view, const std::string*>, 7> lines{{
      {"1. Callsign   - ", &r.callsign},
      {"2. Home BBS   - ", &r.homeBoard},
      {"3. Last on    - ", &r.lastOn},
      {"4. Expires on - ", &r.expires},
      {"5. Name       - ", &r.name},
      {"6. Zipcode    - ", &r.zip},
      {"7. Location   - ", &r.location},
  }};
  std::string text;
  for (const auto& [label, value] : lines) {
    text += label;
    text += *value;
    text += "\r\n";
  }
  return text;
}

std::string ownRecordText(const WpRecord& record) {
  std::string text = formatRecordLine(record);
  // Only an LF at the very end goes; "C~W1ALL N~BOB \r\n" becomes "C~W1ALL N~BOB \r" plus one
  // blank.
  if (!text.empty() && text.back() == '\n') text.pop_back();
  text += ' ';
  return text;
}

void buildRecordDisplay(EditorState& ed) {
  if (ed.notFound) return;
  ed.recordDisplay = recordDisplayText(ed.record);
}

void showRecord(EditorState& ed) {
  ScreenModel& screen = ed.screen();
  screen.clear();
  screen.locate(3, 1);
  // Each CR LF of the text is one line end on the screen.
  screen.print(ed.recordDisplay);
}

}  // namespace wp
