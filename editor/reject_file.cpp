#include "editor/reject_file.h"

#include <optional>
#include <string>

#include "editor/file_lines.h"
#include "editor/screen_helpers.h"

namespace wp {

namespace {

constexpr std::string_view kPagePrompt = "<M>ore <S>tart over <Q>uit";
static_assert(kPagePrompt.size() == 26);

constexpr std::size_t kChunk = 8192;
constexpr int kPageLines = 23;

enum class PageAnswer { More, StartOver, Leave };

PageAnswer pagePrompt(EditorState& ed, bool atEnd) {
  ScreenModel& screen = ed.screen();
  const CursorPos at{screen.row(), screen.col()};
  showPrompt(screen, kPagePrompt);
  const char key = upperKey(ed.pf.waitKey());
  if (key == 'S') return PageAnswer::StartOver;
  if (key != 'M') return PageAnswer::Leave;
  if (atEnd) {
    ed.pf.tone(2000, 3);
    return PageAnswer::StartOver;
  }
  screen.locate(at.row, at.col);
  return PageAnswer::More;
}

}  // namespace

void appendReject(BoardWriter& writer, std::string_view line) {
  std::size_t end = line.find('\r');
  if (end != std::string_view::npos) {
    ++end;  // the CR belongs to the entry
  } else {
    // No CR: the whole line without the LF that ends it. A line of the pass
    // without a CR (the last piece of a file) may hold several LF-ended
    // lines; all of them leave the file, so all of them are logged.
    end = line.size();
    if (end > 0 && line[end - 1] == '\n') --end;
  }
  std::string entry(line.substr(0, end));
  entry += "\r\n";
  writer.appendReport(kRejectFileName, entry);
}

Next viewRejects(EditorState& ed) {
  Files& files = ed.files();
  ScreenModel& screen = ed.screen();
  for (;;) {  // each turn lists from the first line
    ed.writer().createFile(kRejectFileName);
    if (files.size(kRejectFileName) < kRejectMinSize) {
      ed.writer().removeFile(kRejectFileName);
      ed.pf.tone(2000, 3);
      ed.maintenance.noRejectNotice = true;
      return Next::MaintenanceMenu;
    }
    screen.clear();
    // A line of the reject file ends at a CR; an LF right after it belongs to it.
    FileLines lines(LineEnd::Cr, kChunk);
    lines.open(files, kRejectFileName);
    int pageCount = 0;
    std::optional<PageAnswer> answer;
    while (!answer && !lines.atEnd()) {
      screen.print(*lines.next());
      ++pageCount;
      if (ed.pf.pollKey()) {
        PageAnswer a = pagePrompt(ed, lines.atEnd());
        if (a != PageAnswer::More) answer = a;
      }
      if (!answer && pageCount >= kPageLines) {
        pageCount = 0;
        PageAnswer a = pagePrompt(ed, lines.atEnd());
        if (a != PageAnswer::More) answer = a;
      }
    }
    if (!answer) answer = pagePrompt(ed, true);
    if (*answer == PageAnswer::Leave) return Next::MaintenanceMenu;
  }
}

}  // namespace wp
