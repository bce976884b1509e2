#include "editor/pass_screen.h"

#include <string>

#include "editor/screen_helpers.h"

namespace wp {

namespace {
constexpr std::string_view kStopHintStart = "  Hit any key to stop                   ";
constexpr std::string_view kStopHintResume = "  Hit any key to stop                  ";
constexpr std::string_view kWaitHint = "  Hit any key & wait to stop     ";
constexpr std::string_view kPauseHint = "  Hit any key to continue or <Q>uit   ";
constexpr std::string_view kDeleteSave = "<D>elete <S>ave";
constexpr std::string_view kSaved = "Saved              ";
constexpr std::string_view kFillOffer =
    "  ************    Fill blanks  <Y>es <N>o <A>ll <D>ont ask again ? ";
// How long the summary stays before the main menu (a key ends it at once).
constexpr double kSummarySeconds = 5;
}  // namespace

void showPassStart(EditorState& ed) {
  ScreenModel& screen = ed.screen();
  screen.clear();
  screen.locate(25, 10);
  screen.write(kStopHintStart);
  screen.locate(24, 1);
}

void writeLine(EditorState& ed, std::string_view text) {
  ed.screen().print(text);
  // The pieces the screen puts side by side or below each other, one blank
  // apart in the report's one line.
  if (!ed.passReport.empty() && ed.passReport.back() != ' ' && !text.empty() && text.front() != ' ')
    ed.passReport.push_back(' ');
  ed.passReport.append(text);
}


char askAboutRecord(EditorState& ed, PassState& ps, std::string_view prompt, Criterion askedBy) {
  ScreenModel& screen = ed.screen();
  showPrompt(screen, " ");
  screen.locate(25, 1);
  screen.write(ps.recordLine);
  screen.locate(24, 1);
  screen.write(prompt);
  ed.pf.tone(2000, 3);
  char answer = upperKey(ed.pf.waitKey());
  showPrompt(screen, "");
  screen.locate(25, 10);
  screen.write(kWaitHint);
  screen.locate(24, 1);
  if (askedBy == Criterion::Filter) {
    screen.print(std::string(70, ' '));
    screen.locate(24, 1);
  }
  return answer;
}

bool confirmDelete(EditorState& ed, PassState& ps, Criterion askedBy) {
  return !ed.criteria.askFirst || askAboutRecord(ed, ps, kDeleteSave, askedBy) == 'D';
}

void keptOnRequest(EditorState& ed, PassState& ps) {
  writeLine(ed, kSaved);
  writeLine(ed, ps.recordLine);
  ed.pf.pause(1);
}

void skippedLine(EditorState& ed, PassState& ps, std::string_view why) {
  writeLine(ed, why);
  writeLine(ed, ps.recordLine);
  rememberCursor(ed);
}

char offerFill(EditorState& ed) {
  writeLine(ed, kFillOffer);
  return upperKey(ed.pf.waitKey());
}

bool quitAtPause(EditorState& ed) {
  if (!ed.pf.pollKey()) return false;
  ScreenModel& screen = ed.screen();
  screen.locate(25, 10);
  screen.write(kPauseHint);
  if (upperKey(ed.pf.waitKey()) == 'Q') return true;
  screen.locate(25, 10);
  screen.write(kStopHintResume);
  screen.locate(24, 1);
  return false;
}

void showSummary(EditorState& ed, const PassState& ps) {
  ScreenModel& screen = ed.screen();
  screen.clear();
  ed.pf.bell();
  const std::string figures = " Found & cleaned up " + std::to_string(ps.cleanedCount) +
                              " lines , You have " + std::to_string(ps.okCount) + " WPage files";
  showTitle(screen, figures);
  ed.pf.report((ed.dryRun ? "Dry run:" : "") + figures);
  showPrompt(screen, "Hit any key to proceed");
  ed.pf.pause(kSummarySeconds);
  ed.pf.pollKey();
}

}  // namespace wp
