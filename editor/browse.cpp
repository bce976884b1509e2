#include "editor/browse.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "common/byte_text.h"
#include "common/wp_file_set.h"
#include "editor/file_lines.h"
#include "editor/screen_helpers.h"
#include "platform/system/dos_error.h"

namespace wp {

namespace {

// The stop hint shown when the listing goes on: after <M>ore or <A>ll of the
// listing menu, after its <L>ast letter question, and after any other key at
// the pause prompt. Each has the length it has always had on the bottom
// line (52, 53, 54 characters), so it stands where it always stood.
constexpr std::string_view kStopAfterMoreOrAll = "Hit any key to stop                                 ";
constexpr std::string_view kStopAfterLastLetter = "Hit any key to stop                                  ";
constexpr std::string_view kStopAfterPause = "Hit any key stop                                      ";
constexpr std::string_view kReturnToMenu = "Hit any key to return to menu                         ";
constexpr std::string_view kContinue = "Hit any key to continue <M>enu <Q>uit                 ";
constexpr std::string_view kTotal = " Total files ";
constexpr std::string_view kMenu = "<M>ore <A>ll <B>ack <L>ast letter <E>dit <S>tart over <Q>uit";
constexpr std::string_view kLastLetter = "Enter last letter of call ?";
constexpr std::string_view kEdit = "What call do you wish to edit";
static_assert(kStopAfterMoreOrAll.size() == 52 && kStopAfterLastLetter.size() == 53);
static_assert(kStopAfterPause.size() == 54 && kReturnToMenu.size() == 54 && kContinue.size() == 54);
static_assert(kMenu.size() == 60);

constexpr int kPageLines = 23;
// A White Pages file is at most 32,000 bytes by design: one read. Its lines
// end at CR LF, at a CR alone or at an LF alone.
constexpr std::size_t kChunk = 32768;

class Listing {
 public:
  explicit Listing(EditorState& ed)
      : ed_(ed), st_(ed.listing), screen_(ed.screen()), groups_(groupsOf(ed.parms)), letter_(st_.fromLetter) {}

  Next run() {
    for (;;) {
      if (!file_.active()) {
        if (letter_ > 'Z') {
          ed_.pf.tone(1000, 2);
          st_.listingDone = true;
          pausePrompt();  // once done, every key leaves
          return leaveTo_;
        }
        if (ed_.pf.pollKey()) {
          Act a = pausePrompt();
          if (a == Act::Leave) return leaveTo_;
          if (a == Act::Restart) continue;
        }
        // The listing's local rule: a file that cannot be opened is skipped.
        try {
          file_.open(ed_.files(), wpFilePath(ed_.parms, group(), letter_));
        } catch (const DosError&) {
          nextFile();
          continue;
        }
      }

      std::optional<std::string> line;
      try {  // ... nor one that cannot be read: the listing goes on with the next file
        line = file_.next();
      } catch (const DosError&) {
        line.reset();
      }
      if (!line) {
        nextFile();
        continue;
      }

      screen_.write(std::string_view(&groups_[groupIndex_], 1));
      screen_.print(*line);
      rememberCursor(ed_);
      ++st_.linesListed;
      if (st_.allMode) {
        st_.pageLines = 0;
      } else {
        ++st_.pageLines;
      }
      if (st_.pageLines == kPageLines) {
        Act a = listingMenu();
        if (a == Act::Leave) return leaveTo_;
        if (a == Act::Restart) continue;
      }
      if (ed_.pf.pollKey()) {
        Act a = pausePrompt();
        if (a == Act::Leave) return leaveTo_;
      }
    }
  }

 private:
  enum class Act { Continue, Restart, Leave };

  char group() const { return groups_[groupIndex_]; }

  void nextFile() {
    file_.close();
    if (++groupIndex_ >= groups_.size()) {
      groupIndex_ = 0;
      ++letter_;
    }
  }

  void restartAt(char letter) {
    file_.close();
    letter_ = letter;
    groupIndex_ = 0;
  }

  // Files are closed while the operator decides; the place is kept.
  char askKey() {
    file_.suspend();
    return upperKey(ed_.pf.waitKey());
  }

  void backToSavedCursor() { screen_.locate(ed_.savedCursor.row, ed_.savedCursor.col); }

  Act leave(Next next) {
    file_.close();
    leaveTo_ = next;
    return Act::Leave;
  }

  // A key was pressed while listing, or the listing has ended.
  Act pausePrompt() {
    std::string text;
    if (st_.listingDone && st_.jumpCount == 0) {
      text = std::string(kReturnToMenu.substr(0, 40)) + std::string(kTotal) + numberAsText(st_.linesListed);
    } else if (st_.listingDone) {
      text = kReturnToMenu;
    } else {
      text = kContinue;
    }
    showPrompt(screen_, text);
    const char key = askKey();
    if (st_.listingDone || key == 'Q') {
      st_.listingDone = false;
      return leave(Next::MainMenu);
    }
    if (key == 'M') return listingMenu();
    showPrompt(screen_, kStopAfterPause);
    backToSavedCursor();
    return Act::Continue;
  }

  // After 23 lines with paging on, or <M>enu at the pause prompt.
  Act listingMenu() {
    for (;;) {
      st_.pageLines = 0;
      showPrompt(screen_, kMenu);
      const char key = askKey();
      backToSavedCursor();
      switch (key) {
        case 'M':
          showPrompt(screen_, kStopAfterMoreOrAll);
          backToSavedCursor();
          st_.allMode = false;
          return Act::Continue;
        case 'A':
          showPrompt(screen_, kStopAfterMoreOrAll);
          backToSavedCursor();
          st_.allMode = !st_.allMode;
          st_.pageLines = 0;
          return Act::Continue;
        case 'L': {
          ++st_.jumpCount;
          showPrompt(screen_, kLastLetter);
          const char letter = askKey();
          showPrompt(screen_, kStopAfterLastLetter);
          backToSavedCursor();
          if (letter >= 'A' && letter <= 'Z') {
            st_.allMode = false;
            restartAt(letter);
            return Act::Restart;
          }
          ed_.pf.tone(1000, 2);
          return Act::Continue;  // resumes inside the interrupted file
        }
        case 'B':
          ++st_.jumpCount;
          showPrompt(screen_, " ");
          screen_.locate(24, 1);
          st_.allMode = false;
          restartAt(static_cast<char>(std::max<int>('A', letter_ - 1)));
          return Act::Restart;
        case 'S':
          ed_.menuKey = 'L';
          return leave(Next::Dispatch);
        case 'E':
          ed_.menuKey = 'E';
          showPrompt(screen_, kEdit);
          screen_.locate(25, 55);
          return leave(Next::FindPromptRead);
        case 'Q':
          return leave(Next::MainMenu);
        default:
          break;  // shown again
      }
    }
  }

  EditorState& ed_;
  ListingState& st_;
  ScreenModel& screen_;
  std::string_view groups_;
  char letter_;
  std::size_t groupIndex_ = 0;
  FileLines file_{LineEnd::CrOrLf, kChunk};
  Next leaveTo_ = Next::MainMenu;
};

}  // namespace

Next startListing(EditorState& ed) {
  // Output continues from here after a prompt that comes before the first
  // line, not from wherever an earlier activity left the remembered place.
  rememberCursor(ed);
  return Listing(ed).run();
}

}  // namespace wp
