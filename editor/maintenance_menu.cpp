/*
 * Draws the maintenance screens, reads the operator's keys and typed lines, and turns them into
 * the PassCriteria that the pass later judges each record by. Nothing here touches a White Pages
 * file: a function only fills ed.maintenance and returns the Next step. maintenanceMenu must come
 * before a dialog, because it switches the criteria flags off and a dialog switches on only its
 * own flag and askFirst, once confirmed.
 */
#include "editor/maintenance_menu.h"

#include <string_view>

#include "common/byte_text.h"
#include "common/wp_date.h"
#include "editor/screen_helpers.h"

namespace wp {

namespace {

constexpr std::string_view kNoRejectNotice = "No Reject file has been produced during this run ";
constexpr std::string_view kMenuTitle = "The functions available are listed below";
constexpr std::string_view kMenuLine =
    " <F>ilter <D>ate <B>ad\\add\\fix files <H>ome <R>ead rejects <Q>uit ";
constexpr std::string_view kStartLetter = " Start with what last letter ? ";

constexpr std::string_view kDateTitle = "All files prior to the date selected will be deleted";
constexpr std::string_view kDateEntry =
    "Enter new date CAREFULY ! YrMoDa  as in 910906 etc. or <Q>uit";
constexpr std::string_view kDateConfirm =
    "Are you sure this date is what you want ! <A>sk before delete <Y>es <N>o ";

constexpr std::string_view kFilterTitle =
    "Filter parameters may either keep or delete files may be selected";
constexpr std::string_view kKeepOrDelete =
    " Do you want the filter to <K>eep or <D>elete files or <Q>uit";
constexpr std::string_view kFilterHint = "For best results format properly like  .NA or .USA. ";
constexpr std::string_view kFilterConfirm =
    "Are you sure this is what you want ! <N>o <A>sk before delete <Y>es";

constexpr std::string_view kHomeTitle = "Change HOME BBS address for all users of a BBS";
constexpr std::string_view kHomeOldEntry = "What HOME BBS do you wish to change ? <Q>uit";
constexpr std::string_view kHomeNewEntry = "Enter the Call & address of the new HOME BBS or <Q>uit";
constexpr std::string_view kHomeConfirm =
    "Are you sure this is what you want ! <A>sk before changing <Y>es <N>o ";

// Clears columns 1 to 75 and moves the cursor as it does so. A caller that reads typing afterwards
// has to place the cursor again.
void blankRow24(ScreenModel& screen) {
  screen.locate(24, 1);
  screen.write(std::string(75, ' '));
}

// A typed entry: the prompt on row 25, row 24 blanked, the typing shown
// from row 24, column 20; the whole line, upper-cased.
std::string typedEntry(EditorState& ed, std::string_view prompt) {
  ScreenModel& screen = ed.screen();
  showPrompt(screen, prompt);
  blankRow24(screen);
  // Blanking the row moved the cursor, so it is put back last, just before the read that shows the
  // typing from there.
  screen.locate(24, 20);
  return upperCaseAscii(ed.pf.readLine());
}

// Takes one key without Enter, so row 24 stays as it is. Upper-casing lets the callers test for
// "Y" and never for "y".
char askKey(EditorState& ed, std::string_view prompt) {
  showPrompt(ed.screen(), prompt);
  return upperKey(ed.pf.waitKey());
}

}  // namespace

Next maintenanceMenu(EditorState& ed) {
  for (;;) {
    PassCriteria& c = ed.maintenance.criteria;
    // Done on every round, not only on entry, so that a flag from an earlier dialog cannot reach a
    // plain check. After a confirmed date purge, "B" must not purge again.
    c.purgeByDate = false;
    c.askFirst = false;
    c.changeHome = false;
    c.filterOn = false;

    ScreenModel& screen = ed.screen();
    screen.clear();
    showBanner(ed);
    // The notice replaces the usual title for one drawing. Its flag is cleared as it is shown, so
    // the next key brings kMenuTitle back.
    if (ed.maintenance.noRejectNotice) {
      showTitle(screen, kNoRejectNotice);
      ed.maintenance.noRejectNotice = false;
    } else {
      showTitle(screen, kMenuTitle);
    }
    showPrompt(screen, kMenuLine);
    screen.locate(24, 20);
    switch (upperKey(ed.pf.waitKey())) {
      case 'Q':
        return Next::MainMenu;
      case 'B': {
        // The letter stays in ed.maintenance after this pass, so a later "D", "F" or "H" pass
        // starts at it too.
        showPrompt(screen, kStartLetter);
        int key = ed.pf.waitKey();
        // The key's code, upper-cased; the pass takes anything outside
        // "A".."Z" as "A".
        ed.maintenance.startLetter = upperAscii(key);
        return Next::MaintenancePass;
      }
      case 'R':
        return Next::ViewRejects;
      case 'D':
        return askPurgeDate(ed);
      case 'F':
        return askFilter(ed);
      case 'H':
        return askHomeChange(ed);
      default:
        break;
    }
  }
}

Next askPurgeDate(EditorState& ed) {
  ScreenModel& screen = ed.screen();
  for (;;) {
    showTitle(screen, kDateTitle);
    std::string date = typedEntry(ed, kDateEntry);
    // Stored before it is checked, so "Q" or a refused entry may remain here. purgeByDate is still
    // off at that point and goes on only below.
    ed.maintenance.criteria.purgeDate = date;
    if (date == "Q") return Next::MainMenu;
    // A date that is not six digits, or one after today (a purge with it
    // would take every record), brings the tone and the entry again.
    if (!isPurgeDateAllowed(date, ed.pf.today())) {
      ed.pf.tone(2000, 3);
      continue;
    }
    blankRow24(screen);
    showTitle(screen, " All files before    " + date + "  will be removed");
    char answer = askKey(ed, kDateConfirm);
    // Not only "N" but any key other than "A" and "Y" goes back to the date entry.
    if (answer == 'A' || answer == 'Y') {
      ed.maintenance.criteria.purgeByDate = true;
      ed.maintenance.criteria.askFirst = answer == 'A';
      return Next::MaintenancePass;
    }
  }
}

Next askFilter(EditorState& ed) {
  ScreenModel& screen = ed.screen();
  PassCriteria& c = ed.maintenance.criteria;
  for (;;) {
    // Each round starts empty, so selections refused at the confirmation, or left from an earlier
    // filter, do not join the new ones.
    for (std::string& sel : c.filterSelections) sel.clear();
    showTitle(screen, kFilterTitle);
    char kind = askKey(ed, kKeepOrDelete);
    if (kind == 'Q') return Next::MainMenu;
    // Any key but "K" and "Q" means delete, not just "D".
    c.filterKeeps = kind == 'K';
    showTitle(screen, std::string("You may have up to 5 selections that will ") +
                          (c.filterKeeps ? "keep" : "delete") + " files , enter them now ");
    screen.locate(19, 15);
    screen.print(kFilterHint);
    for (int i = 0; i < 5; ++i) {
      std::string prompt = "Enter selection # " + std::to_string(i + 1) + " now or <D>one <Q>uit";
      std::string sel = typedEntry(ed, prompt);
      if (sel == "Q") return Next::MainMenu;
      // "D" alone ends the list and "Q" alone leaves, so neither letter can be a selection by
      // itself. An empty line is neither: it uses up one of the five places.
      if (sel == "D") break;
      c.filterSelections[i] = sel;
      std::string shown = c.filterKeeps ? "Keep " : "Delete ";
      for (int j = 0; j < 5; ++j) {
        if (j > 0) shown += ' ';
        shown += c.filterSelections[j];
      }
      // Keeps the end, where the newest selection stands. Of 80 characters the first 10 go, the
      // word "Keep" or "Delete" with them.
      if (shown.size() > 70) shown = shown.substr(shown.size() - 70);
      showTitle(screen, shown);
      blankRow24(screen);
    }
    char answer = askKey(ed, kFilterConfirm);
    if (answer == 'A' || answer == 'Y') {
      c.filterOn = true;
      c.askFirst = answer == 'A';
      return Next::MaintenancePass;
    }
  }
}

Next askHomeChange(EditorState& ed) {
  ScreenModel& screen = ed.screen();
  PassCriteria& c = ed.maintenance.criteria;
  for (;;) {
    showTitle(screen, kHomeTitle);
    c.oldHomeBoard = typedEntry(ed, kHomeOldEntry);
    if (c.oldHomeBoard == "Q") return Next::MaintenanceMenu;
    // Trimmed before the test for "Q", so " q " quits here, while the first question needs exactly
    // "q" or "Q".
    c.newHomeAddress = trimBlanks(typedEntry(ed, kHomeNewEntry));
    if (c.newHomeAddress == "Q") return Next::MaintenanceMenu;
    blankRow24(screen);
    showTitle(screen, "All @ " + c.oldHomeBoard + " to " + c.newHomeAddress + " ");
    char answer = askKey(ed, kHomeConfirm);
    if (answer == 'A' || answer == 'Y') {
      c.changeHome = true;
      c.askFirst = answer == 'A';
      return Next::MaintenancePass;
    }
  }
}

}  // namespace wp
