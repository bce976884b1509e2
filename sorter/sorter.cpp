#include "sorter/sorter.h"

#include <new>
#include <string>

#include "common/byte_text.h"
#include "common/parms.h"
#include "common/wp_file_set.h"
#include "platform/dos_error.h"
#include "sorter/show_centred.h"
#include "sorter/sorted_lines.h"
#include "sorter/sorter_error.h"

namespace wp {

namespace {

constexpr int kForeground = 14;
constexpr int kBackground = 9;
constexpr int kDupeToneHz = 2000;
constexpr int kDupeToneTicks = 1;

class Sorter {
 public:
  explicit Sorter(Platform& platform)
      : platform_(platform), screen_(platform.screen()), files_(platform.files()) {}

  // The first screen; true when the user continues.
  bool firstScreen();
  // Everything after the first screen; errors leave as DosError.
  void run();
  // The name for line 4 of the log entry.
  const std::string& lastFileOpened() const { return lastFile_; }

 private:
  // One existing file: sort it, rebuild it, move its duplicates.
  void sortFile(const std::string& name);
  // The keyboard check between two files; true when the user aborts.
  bool abortAsked();
  void summary();

  Platform& platform_;
  ScreenModel& screen_;
  Files& files_;
  ParmsConfig parms_;
  long long keptCount_ = 0;
  long long dupeCount_ = 0;
  // The file the sorter last opened or went to open: the configuration
  // file first, then whichever of SORT.WP, the White Pages file and
  // WPDUPE.DAT it touched last. The log names it, so an entry tells which
  // file failed.
  std::string lastFile_;
};

bool Sorter::firstScreen() {
  screen_.setColours(kForeground, kBackground);
  screen_.clear();
  screen_.locate(6, 15);
  screen_.print(kSorterBanner);
  showCentred(screen_, "Morvalin will Sort and remove Dupes from your Wpage database", 15);
  showCentred(screen_,
              "Parms.ZQ must be in the same directory you are running this program from", 17);
  showCentred(screen_, "You may interrupt the program at any time <Q>uit now <C>ontinue", 19);
  if (upperAscii(platform_.waitKey()) != 'C') return false;
  screen_.clear();
  return true;
}

void Sorter::run() {
  lastFile_ = kParmsFileName;
  if (!files_.exists(kParmsFileName)) {
    screen_.clear();
    screen_.print(std::string("Cant find ") + kParmsFileName);
    return;
  }
  parms_ = loadParms(files_, /*boundSize=*/false);

  for (const WpFileRef& ref : visitingOrder(parms_)) {
    lastFile_ = kSortCopyName;
    if (files_.exists(kSortCopyName)) files_.remove(kSortCopyName);
    lastFile_ = ref.path;
    if (files_.exists(ref.path)) {
      sortFile(ref.path);
    } else {
      screen_.print(numberShown(keptCount_) + "Checking " + ref.path);
    }
    if (abortAsked()) {
      screen_.clear();
      screen_.locate(6, 2);
      screen_.print("Progarm aborted, Wpage files to this point have been checked & closed");
      summary();
      return;
    }
  }
  screen_.clear();
  summary();
}

void Sorter::sortFile(const std::string& name) {
  showCentred(screen_, "Total " + numberAsText(keptCount_) + " Now sorting " + name, 12);
  showCentred(screen_, kSorterBanner, 1);
  showCentred(screen_, "Hit any key to stop", 24);

  // The sorted copy, written and read back: what is rebuilt is what
  // SORT.WP holds, and a copy that vanished or changed on the way stops
  // the file before it is touched. It is a scratch copy, never flushed to
  // disk: the White Pages file is.
  const std::string original = files_.readAll(name);
  std::string sorted = sortedCopy(original);
  lastFile_ = kSortCopyName;
  files_.writeScratch(kSortCopyName, sorted);
  const std::string copy = files_.readAll(kSortCopyName);
  if (copy != sorted) throw DosError(err::kDeviceIoError, "SORT.WP differs from what was written");
  sorted = std::string();

  std::string kept;
  std::string dupes;
  kept.reserve(copy.size());
  std::string_view prevKey;  // empty for each file; no key is empty
  for (std::string_view line : splitLines(copy)) {
    const std::optional<std::string_view> key = duplicateKey(line);
    if (!key) continue;  // not a record: written nowhere
    if (*key == prevKey) {
      ++dupeCount_;
      dupes.append(line);
      dupes.append("\r\n");
      platform_.tone(kDupeToneHz, kDupeToneTicks);
      showCentred(screen_, line, 12);
    } else {
      screen_.locate(24, 1);
      ++keptCount_;
      kept.append(line);
      kept.append("\r\n");
    }
    prevKey = *key;
  }

  // Duplicates first: a failure between the two steps can leave a line in
  // both files, never in neither.
  lastFile_ = kDupeFileName;
  if (dupes.empty()) {
    files_.touch(kDupeFileName);
  } else {
    files_.append(kDupeFileName, dupes);
  }
  // A file that comes out as it went in (already sorted, no duplicates,
  // CR LF throughout) is left alone: same bytes, no rewrite, no flush.
  lastFile_ = name;
  if (kept != original) files_.replace(name, kept);
}

bool Sorter::abortAsked() {
  if (!platform_.pollKey()) {
    showCentred(screen_, kSorterBanner, 1);
    screen_.locate(24, 1);
    return false;
  }
  showCentred(screen_, "Abort Program <Y>es <N>o", 24);
  return upperAscii(platform_.waitKey()) == 'Y';
}

void Sorter::summary() {
  screen_.locate(12, 20);
  screen_.print("Checked and sorted " + numberShown(keptCount_) + " files");
  if (dupeCount_ > 0) {
    showCentred(screen_, "Found and deleted " + numberAsText(dupeCount_) + " duplicates", 14);
    showCentred(screen_, "Which will be found in the default directory as WPDUPE.DAT", 15);
  }
}

}  // namespace

int runSorter(Platform& platform) {
  try {
    Sorter sorter(platform);
    if (!sorter.firstScreen()) {
      platform.present();
      return 0;
    }
    // From here on every run-time error goes to the error handler.
    try {
      sorter.run();
    } catch (const DosError& e) {
      sorterError(platform, e.number(), sorter.lastFileOpened());
      return 0;
    } catch (const std::bad_alloc&) {
      sorterError(platform, err::kOutOfMemory, sorter.lastFileOpened());
      return 0;
    }
    platform.present();
    return 0;
  } catch (const ProgramEnd& end) {
    return end.status;
  }
}

}  // namespace wp
