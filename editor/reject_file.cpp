#include "editor/reject_file.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <string>

#include "editor/main_menu.h"
#include "editor/screen_helpers.h"

namespace wp {

namespace {

constexpr std::string_view kPagePrompt = "<M>ore <S>tart over <Q>uit";
static_assert(kPagePrompt.size() == 26);

constexpr std::size_t kChunk = 8192;
constexpr int kPageLines = 23;

// Lines of the reject file, read in chunks: a line ends at a CR, and an LF
// right after that CR belongs to the line end.
class RejectLines {
 public:
  explicit RejectLines(Files& files) : file_(files.openReader(kRejectFileName, false)), size_(file_->size()) {}

  bool atEnd() {
    fill();
    return pos_ >= buf_.size() && offset_ >= size_;
  }

  // The next line, without its line end. Call only when !atEnd().
  std::string next() {
    std::string line;
    for (;;) {
      fill();
      if (pos_ >= buf_.size()) return line;  // last line without a CR
      std::size_t cr = buf_.find('\r', pos_);
      if (cr == std::string::npos) {
        line.append(buf_, pos_);
        pos_ = buf_.size();
        continue;
      }
      line.append(buf_, pos_, cr - pos_);
      pos_ = cr + 1;
      fill();
      if (pos_ < buf_.size() && buf_[pos_] == '\n') ++pos_;
      return line;
    }
  }

 private:
  // Makes sure unread bytes are buffered unless the file is exhausted.
  void fill() {
    if (pos_ < buf_.size() || offset_ >= size_) return;
    buf_ = file_->readAt(offset_, static_cast<std::size_t>(std::min<std::int64_t>(size_ - offset_, kChunk)));
    if (buf_.empty()) {
      offset_ = size_;  // shorter than it was: nothing more to read
    } else {
      offset_ += static_cast<std::int64_t>(buf_.size());
    }
    pos_ = 0;
  }

  std::unique_ptr<Files::Reader> file_;
  std::int64_t size_;
  std::int64_t offset_ = 0;
  std::string buf_;
  std::size_t pos_ = 0;
};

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

void appendReject(Files& files, std::string_view line) {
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
  files.append(kRejectFileName, entry);
}

Next viewRejects(EditorState& ed) {
  Files& files = ed.files();
  ScreenModel& screen = ed.screen();
  for (;;) {  // each turn lists from the first line
    files.touch(kRejectFileName);
    if (files.size(kRejectFileName) < kRejectMinSize) {
      files.remove(kRejectFileName);
      ed.pf.tone(2000, 3);
      ed.noRejectNotice = true;
      return Next::MaintenanceMenu;
    }
    screen.clear();
    RejectLines lines(files);
    int pageCount = 0;
    std::optional<PageAnswer> answer;
    while (!answer && !lines.atEnd()) {
      screen.print(lines.next());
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
