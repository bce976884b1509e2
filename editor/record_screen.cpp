#include "editor/record_screen.h"

#include <string>

#include "editor/callbook_fill.h"
#include "editor/record_lookup.h"
#include "editor/screen_helpers.h"
#include "common/byte_text.h"

namespace wp {

namespace {

constexpr std::string_view kCommandLine =
    " <A>nother <E>dit <C>allbook <S>ave <D>elete <Q>uit or Line# ";
constexpr std::string_view kLineChoice = "What line do you wish to edit <N>one <Q>uit";
constexpr std::string_view kStoreQuestion = "Are you sure you wish to record this file ?";
constexpr std::string_view kDeleteQuestion = "Are you sure you want to delete this file ? ";
constexpr std::string_view kStoreAnswers = " <E>dit <S>ave <Q>uit ";
constexpr std::string_view kDeleteAnswers = "<D>elete  <Q>uit";

// A line that can be changed here: the prompt and the field it sets.
struct EditableLine {
  std::string_view prompt;
  // A pointer to member, so that one fieldEntry can set whichever field the chosen line stands
  // for.
  std::string WpRecord::*field;
  bool upperCase;
};

std::optional<EditableLine> editableLine(char digit) {
  switch (digit) {
    case '2': return EditableLine{"Enter new Home BBS & Hier.address", &WpRecord::homeBoard, true};
    case '5': return EditableLine{"Enter new Name", &WpRecord::name, false};
    case '6': return EditableLine{"Enter new Zipcode", &WpRecord::zip, false};
    case '7': return EditableLine{"Enter new Location", &WpRecord::location, false};
    default: return std::nullopt;
  }
}

std::string_view refusal(char digit) {
  switch (digit) {
    case '1': return "Callsign can't be changed";
    case '3': return "Last on can't be changed";
    case '4': return "Expires on can't be changed";
    default: return {};
  }
}

// Field entry: the typed text, blanks off both ends, replaces the field;
// nothing typed leaves it; a line of blanks empties it.
Next fieldEntry(EditorState& ed, const EditableLine& line) {
  ScreenModel& screen = ed.screen();
  showTitle(screen, line.prompt);
  showPrompt(screen, " ");
  screen.locate(20, 20);
  screen.write("? ");
  const std::string typed = ed.pf.readLine();
  if (!typed.empty()) {
    std::string value(trimBlanks(typed));
    if (line.upperCase) value = upperCaseAscii(value);
    ed.record.*line.field = std::move(value);
  }
  // recordDisplay still holds the old value; without this call the record screen would show the
  // field unchanged.
  buildRecordDisplay(ed);
  screen.clear();
  return Next::RecordScreen;
}

// A line command ("1".."9"). Nothing back: Line choice is to be asked.
std::optional<Next> lineCommand(EditorState& ed, char digit) {
  if (std::optional<EditableLine> line = editableLine(digit)) return fieldEntry(ed, *line);
  if (digit == '8' || digit == '9') return Next::MainMenu;
  // "1", "3", "4": the refusal stays in the title box while Line choice waits.
  showTitle(ed.screen(), refusal(digit));
  return std::nullopt;
}

// Loops until a key leads somewhere: a refused line and an unknown key such as "0" both bring the
// same question again.
Next lineChoice(EditorState& ed) {
  for (;;) {
    showPrompt(ed.screen(), kLineChoice);
    const char key = upperKey(ed.pf.waitKey());
    if (key == 'Q') return Next::MainMenu;
    if (key == 'N') return Next::RecordScreen;
    if (key >= '1' && key <= '9') {
      if (std::optional<Next> next = lineCommand(ed, key)) return *next;
    }
  }
}

// The write: the current record emptied, then the line stored or removed
// through the board writer.
void writeBack(EditorState& ed, std::string_view line, SaveKind kind) {
  ed.record = WpRecord{};
  if (!ed.recordPath) return;
  ed.writer().storeRecordLine(*ed.recordPath, line, kind);
}

}  // namespace

Next saveRecord(EditorState& ed, SaveKind kind) {
  const std::string line = formatRecordLine(ed.record);
  const bool removing = kind == SaveKind::Remove;
  if (removing) ed.pf.bell();
  ScreenModel& screen = ed.screen();
  for (;;) {
    showTitle(screen, removing ? kDeleteQuestion : kStoreQuestion);
    showPrompt(screen, removing ? kDeleteAnswers : kStoreAnswers);
    screen.locate(24, 20);
    const char key = upperKey(ed.pf.waitKey());
    switch (key) {
      case 'S':
      case 'Y':
        writeBack(ed, line, kind);
        return Next::MainMenu;
      case 'D':
        if (removing) {
          writeBack(ed, line, kind);
        } else {
          screen.clear();
        }
        return Next::MainMenu;
      case 'Q':
      case 'N':
        return Next::MainMenu;
      case 'E':
        // Re-read: the record as stored; a record never saved is not found
        // and leads back to the Find/Edit prompt.
        screen.clear();
        lookupRecord(ed, ed.record.callsign, ed.recordPath);
        buildRecordDisplay(ed);
        return Next::RecordScreen;
      default:
        break;  // the same question again
    }
  }
}

Next recordScreen(EditorState& ed) {
  showRecord(ed);
  if (ed.notFound) {
    ed.notFound = false;
    return Next::Dispatch;
  }
  ScreenModel& screen = ed.screen();
  showPrompt(screen, kCommandLine);
  screen.locate(24, 20);
  const char key = upperKey(ed.pf.waitKey());
  if (key >= '1' && key <= '9') {
    if (std::optional<Next> next = lineCommand(ed, key)) return *next;
    return lineChoice(ed);
  }
  switch (key) {
    case 'S':
      return saveRecord(ed, SaveKind::Store);
    case 'D':
      return saveRecord(ed, SaveKind::Remove);
    case 'C':
      fillBlanksFromCallbook(ed);
      buildRecordDisplay(ed);
      screen.clear();
      return Next::RecordScreen;
    case 'A':
      ed.menuKey = 'E';
      return Next::FindPrompt;
    case 'E':
      return lineChoice(ed);
    case 'Q':
      return Next::MainMenu;
    default:
      return Next::RecordScreen;
  }
}

}  // namespace wp
