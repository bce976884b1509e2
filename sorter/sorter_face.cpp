/*
 * Turns the events of a sorter run into text at fixed places on the screen and tones, or into
 * nothing at all. Both classes stay private to this file and are handed out as SorterFace, so the
 * sorter makes the same calls for either. On the screen, begin comes first because it sets the
 * colours; progress calls then draw over what is already there, and rows last until they are
 * overwritten, scrolled or cleared.
 */
#include "sorter/sorter_face.h"

#include "common/byte_text.h"
#include "common/parms.h"
#include "platform/centred_text.h"
#include "sorter/sorter.h"

namespace wp {

namespace {

constexpr int kForeground = 14;
constexpr int kBackground = 9;
constexpr int kDupeToneHz = 2000;
constexpr int kDupeToneTicks = 1;

class ScreenFace : public SorterFace {
 public:
  explicit ScreenFace(Platform& platform) : platform_(platform), screen_(platform.screen()) {}

  bool begin() override {
    screen_.setColours(kForeground, kBackground);
    screen_.clear();
    screen_.locate(6, 15);
    screen_.print(kSorterBanner);
    showCentred(screen_, 15, "Morvalin will Sort and remove Dupes from your Wpage database");
    showCentred(screen_, 17, "Parms.ZQ must be in the same directory you are running this program from");
    showCentred(screen_, 19, "You may interrupt the program at any time <Q>uit now <C>ontinue");
    // The clear comes after this test, so any key but C or c leaves the first screen standing.
    if (upperAscii(platform_.waitKey()) != 'C') return false;
    screen_.clear();
    return true;
  }

  void noParms() override {
    screen_.clear();
    screen_.print(std::string("Cant find ") + kParmsFileName);
  }

  // Nothing is cleared here: a duplicate from the file before can stay on row 12 until this line
  // covers it. numberAsText brings its own leading blank, so 0 gives "Total  0 Now sorting".
  void sorting(std::string_view name, long long keptSoFar) override {
    showCentred(screen_, 12, "Total " + numberAsText(keptSoFar) + " Now sorting " + std::string(name));
    showCentred(screen_, 1, kSorterBanner);
    showCentred(screen_, 24, "Hit any key to stop");
  }

  void split(const DuplicateSplit& split) override {
    // Each kept line puts the cursor on row 24; a run of them in a row is
    // one move, as nothing is drawn between them.
    bool cursorDue = false;
    // Counts through the lines taken out, in step with the verdicts. A line without a key must
    // advance it too, or the next duplicate would show that line's text. For Kept, NoKey,
    // Duplicate the cursor goes to row 24, the first line taken out is passed over, and the second
    // is shown on row 12.
    std::size_t at = 0;
    for (LineVerdict verdict : split.verdicts) {
      if (verdict == LineVerdict::Kept) cursorDue = true;
      if (verdict == LineVerdict::NoKey) nextTakenOut(split, at);  // taken out unseen
      if (verdict != LineVerdict::Duplicate) continue;
      if (cursorDue) screen_.locate(24, 1);
      cursorDue = false;
      platform_.tone(kDupeToneHz, kDupeToneTicks);
      showCentred(screen_, 12, nextTakenOut(split, at));
    }
    // Covers kept lines after the last duplicate. If the file ends with a duplicate, the cursor
    // stays behind its text on row 12.
    if (cursorDue) screen_.locate(24, 1);
  }

  // Prints wherever the cursor stands. After idle that is row 24, so the line end scrolls the
  // screen up by one row.
  void missing(std::string_view name, long long keptSoFar) override {
    screen_.print(numberShown(keptSoFar) + "Checking " + std::string(name));
  }

  // Scrolling carries the banner off row 1, so it is drawn again before the cursor returns to row
  // 24.
  void idle() override {
    showCentred(screen_, 1, kSorterBanner);
    screen_.locate(24, 1);
  }

  void abortQuestion() override { showCentred(screen_, 24, "Abort Program <Y>es <N>o"); }

  void aborted() override {
    screen_.clear();
    screen_.locate(6, 2);
    screen_.print("Progarm aborted, Wpage files to this point have been checked & closed");
  }

  // After an abort, cleared has to be false to keep the message on row 6. Each optional line has
  // its own row, so one left out leaves a gap and moves nothing.
  void summary(const SorterFigures& figures, bool cleared) override {
    if (cleared) screen_.clear();
    screen_.locate(12, 20);
    screen_.print("Checked and sorted " + numberShown(figures.kept) + " files");
    if (figures.dupes > 0) {
      showCentred(screen_, 14, "Found and deleted " + numberAsText(figures.dupes) + " duplicates");
      showCentred(screen_, 15, "Which will be found in the default directory as WPDUPE.DAT");
    }
    if (figures.noKey > 0)
      showCentred(screen_, 16, "Moved " + numberAsText(figures.noKey) + " lines without a home BBS to WPDUPE.DAT");
    if (!figures.busyFiles.empty()) {
      std::string names;
      for (const std::string& name : figures.busyFiles) names += (names.empty() ? "" : " ") + name;
      showCentred(screen_, 17, "Left for the next run, changing while sorted: " + names);
    }
  }

 private:
  Platform& platform_;
  ScreenModel& screen_;
};

// begin must answer true: false would end the run before the first file.
class UnattendedFace : public SorterFace {
 public:
  bool begin() override { return true; }
  void noParms() override {}
  void sorting(std::string_view, long long) override {}
  void split(const DuplicateSplit&) override {}
  void missing(std::string_view, long long) override {}
  void idle() override {}
  void abortQuestion() override {}
  void aborted() override {}
  void summary(const SorterFigures&, bool) override {}
};

}  // namespace

// The face keeps references to the platform and its screen, so the platform must outlive it.
std::unique_ptr<SorterFace> screenFace(Platform& platform) { return std::make_unique<ScreenFace>(platform); }

std::unique_ptr<SorterFace> unattendedFace() { return std::make_unique<UnattendedFace>(); }

}  // namespace wp
