/*
 * Turns a typed callsign into the current record in EditorState and returns the activity the main
 * loop runs next. Finding fills the record through a lookup, while adding builds it from the
 * configuration, today's date and the callbook. Both settle the record and its path before
 * building recordDisplay, which the record screen shows.
 */
#include "editor/entry_prompts.h"

#include <cstdio>

#include "editor/callbook_fill.h"
#include "editor/record_lookup.h"
#include "editor/screen_helpers.h"
#include "common/byte_text.h"

namespace wp {

namespace {
constexpr std::string_view kFindTitle = "Enter Callsign to Find, Edit or   <Q>uit ";
constexpr std::string_view kAddTitle = "Enter Callsign to ADD or <Q>uit ";

std::string readCallsign(EditorState& ed) {
  ed.screen().write("? ");
  return normaliseCallsign(ed.pf.readLine());
}
}  // namespace

std::string newRecordHomeBoard(const ParmsConfig& parms) {
  std::string_view addr = parms.boardHierAddr;
  if (!addr.empty() && addr.front() == '.') addr.remove_prefix(1);
  // Emptiness is tested again because an address of just "." is already used up by the line above.
  // With boardSign N0HUB, ".#NOCAL.CA.USA.NA" gives "N0HUB.#NOCAL.CA.USA.NA"; an empty address
  // leaves "N0HUB.".
  if (!addr.empty() && addr.back() == '.') addr.remove_suffix(1);
  std::string home = parms.boardSign;
  home += '.';
  home += addr;
  return home;
}

std::string yymmdd(const Date& date) {
  // Adding 100 before the second remainder keeps a negative year from printing a sign: 1991 gives
  // 91, -1 gives 99.
  char text[16];
  std::snprintf(text, sizeof text, "%02d%02d%02d", ((date.year % 100) + 100) % 100,
                date.month % 100, date.day % 100);
  return text;
}

Next findPrompt(EditorState& ed) {
  ScreenModel& screen = ed.screen();
  showTitle(screen, kFindTitle);
  showPrompt(screen, " ");
  screen.locate(25, 25);
  return findPromptRead(ed);
}

Next findPromptRead(EditorState& ed) {
  ScreenModel& screen = ed.screen();
  for (;;) {
    const std::string callsign = readCallsign(ed);
    if (callsign == "Q") {
      screen.clear();
      return Next::MainMenu;
    }
    if (callsign == "A") {
      ed.menuKey = 'A';
      screen.clear();
      showBanner(ed);
      return Next::AddPrompt;
    }
    if (callsign.empty()) {
      // Puts the cursor back so that the next "? " overwrites the last one.
      screen.locate(25, 25);
      continue;
    }
    ed.record.callsign = callsign;
    ed.recordPath = wpFileName(callsign, ed.parms);
    lookupRecord(ed, callsign, ed.recordPath);
    buildRecordDisplay(ed);
    return Next::RecordScreen;
  }
}

Next addPrompt(EditorState& ed) {
  ScreenModel& screen = ed.screen();
  showTitle(screen, kAddTitle);
  showPrompt(screen, " ");
  screen.locate(25, 20);
  const std::string callsign = readCallsign(ed);
  if (callsign == "Q") {
    screen.clear();
    return Next::MainMenu;
  }
  // Unlike Q, an empty entry leaves without clearing the screen.
  if (callsign.empty()) return Next::MainMenu;
  // Held in a local until accepted, so a refused callsign leaves the current record and its path
  // untouched.
  std::optional<std::string> path = wpFileName(callsign, ed.parms);
  if (!path) {
    // No file can hold this callsign: refused, and asked again.
    ed.pf.tone(1000, 1);
    return Next::AddPrompt;
  }
  // Starts from a blank record so that no field of the previous one carries over.
  ed.record = WpRecord{};
  ed.record.callsign = callsign;
  ed.record.homeBoard = newRecordHomeBoard(ed.parms);
  ed.record.lastOn = yymmdd(ed.pf.today());
  // A record never read from its file has no stored text of its own: its
  // own line as it is set up here stands in for it, so that FIND.NOT and
  // the callbook lines never show another record's text.
  ed.lastRecordText = ownRecordText(ed.record);
  ed.lastRecordTextValid = true;
  ed.menuKey = 'E';
  fillBlanksFromCallbook(ed);
  ed.recordPath = std::move(path);
  // Clears what an earlier lookup may have left, since none is made here.
  ed.notFound = false;
  buildRecordDisplay(ed);
  return Next::RecordScreen;
}

}  // namespace wp
