#include "sorter/sorter.h"

#include <map>
#include <cstdio>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "common/byte_text.h"
#include "common/parms.h"
#include "common/wp_file_set.h"
#include "platform/system/dos_error.h"
#include "sorter/show_centred.h"
#include "sorter/sorted_lines.h"
#include "sorter/sorter_error.h"

namespace wp {

namespace {

constexpr int kForeground = 14;
constexpr int kBackground = 9;
constexpr int kDupeToneHz = 2000;
constexpr int kDupeToneTicks = 1;
// How much is written under one flush barrier: a run of files, bounded so
// the board lock is held for a moment only (other writers wait for it) and
// the pending contents stay small.
constexpr std::size_t kGroupFiles = 52;
constexpr std::size_t kGroupBytes = std::size_t{2} << 20;
// On a console whose speaker sounds, every duplicate's tone takes a tick
// (55 ms) while the lock is held: a run of files ends after this many.
constexpr long long kGroupTones = 32;
// How often a file that a writer without the lock keeps changing is sorted
// again (after a short pause each time) before the run leaves it for the
// next run and goes on with the others.
constexpr int kRedoRounds = 5;

class Sorter {
 public:
  explicit Sorter(Platform& platform)
      : platform_(platform), screen_(platform.screen()), files_(platform.files()) {}

  // The first screen; true when the user continues.
  bool firstScreen();
  // What the first screen's "C" does, without the screen: the colours set,
  // the screen clear.
  void continueUnseen();
  // Everything after the first screen; errors leave as DosError. False
  // when there is no PARMS.ZQ.
  bool run();
  // The name for line 4 of the log entry.
  const std::string& lastFileOpened() const { return lastFile_; }
  // The files left for the next run because they kept changing.
  const std::vector<std::string>& busyFiles() const { return busy_; }

 private:
  // One existing file: sort it and queue its new content and its
  // duplicates. `quiet`: done again because a writer without the lock
  // changed the file; the screen and the speaker showed it the first time.
  void sortFile(const std::string& name, bool quiet = false);
  // The three lines of the screen that name the file being sorted.
  void showSorting(const std::string& name);
  // Writes `sorted` to SORT.WP and reads it back; a copy that vanished or
  // changed on the way is error 57 before the White Pages file is touched.
  std::string sortCopyReadBack(std::string sorted);
  struct Split;
  // The sorted copy's records: the first of each key kept, the others its
  // duplicates (each sounded and shown unless `quiet`). Lines that are no
  // record are written nowhere.
  Split splitDuplicates(const std::string& copy, bool quiet);
  // Queues a file's new content and its duplicates for the run's commit,
  // unless it comes out as it went in.
  void queueSorted(const std::string& name, const std::string& original, const FileStamp& asRead,
                   Split split);
  // Writes what is queued (one flush barrier for the run of files), sorts
  // again any file changed behind the lock meanwhile, and lets the board
  // lock go.
  void commitPending();
  // After a run-time error: what was sorted before it is still written;
  // the error stays the one to report.
  void commitAfterError();
  // Ends a run of files: nothing is queued any more, and the board lock goes.
  void endRun();
  bool runFiles();
  // A White Pages directory that is not there is error 76 on the way to the
  // set's first file: a run that found no directory to sort must not end
  // as one that sorted it.
  void requireWpDirectory();
  // The keyboard check between two files; true when the user aborts.
  bool abortAsked();
  void summary();

  struct Counts {
    long long kept = 0;
    long long dupes = 0;
  };
  struct Split {
    std::string kept;
    std::string dupes;
    Counts counts;
  };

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

  // The board lock, held from the read of the first file of a run of files
  // until that run is written.
  std::optional<Files::Lock> lock_;
  Files::Batch batch_{files_};
  std::map<std::string, Counts> pending_;  // what each queued file added to the counters
  long long pendingTones_ = 0;             // tones sounded since the lock was taken
  double started_ = 0;                     // the platform's clock when the run began
  std::vector<std::string> busy_;          // left for the next run: they kept changing
};

bool Sorter::firstScreen() {
  started_ = platform_.clockSeconds();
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

void Sorter::continueUnseen() {
  started_ = platform_.clockSeconds();
  screen_.setColours(kForeground, kBackground);
  screen_.clear();
}

bool Sorter::run() {
  try {
    return runFiles();
  } catch (const DosError&) {
    commitAfterError();
    throw;
  } catch (const std::bad_alloc&) {
    commitAfterError();
    throw;
  }
}

bool Sorter::runFiles() {
  lastFile_ = kParmsFileName;
  if (!files_.exists(kParmsFileName)) {
    screen_.clear();
    screen_.print(std::string("Cant find ") + kParmsFileName);
    platform_.reportError(std::string("Cant find ") + kParmsFileName);
    return false;
  }
  parms_ = loadParms(files_, /*boundSize=*/false);
  requireWpDirectory();

  for (const WpFileRef& ref : visitingOrder(parms_)) {
    lastFile_ = kSortCopyName;
    if (files_.exists(kSortCopyName)) files_.remove(kSortCopyName);
    lastFile_ = ref.path;
    bool present = files_.exists(ref.path);
    if (present && !lock_) {
      // The lock may have been waited for, and the program that held it (a
      // maintenance pass deleting a short file) may have removed the file
      // meanwhile: it is then as missing as one that never was.
      lock_.emplace(lockBoardOf(files_, ref.path));
      present = files_.exists(ref.path);
    }
    if (present) {
      sortFile(ref.path);
      if (batch_.count() >= kGroupFiles || batch_.bytes() >= kGroupBytes ||
          (platform_.tonesTakeTime() && pendingTones_ >= kGroupTones))
        commitPending();
    } else {
      screen_.print(numberShown(keptCount_) + "Checking " + ref.path);
    }
    if (abortAsked()) {
      screen_.clear();
      screen_.locate(6, 2);
      screen_.print("Progarm aborted, Wpage files to this point have been checked & closed");
      summary();
      return true;
    }
  }
  commitPending();
  screen_.clear();
  summary();
  return true;
}

void Sorter::requireWpDirectory() {
  if (parms_.wpDir.empty() || files_.isDirectory(parms_.wpDir)) return;
  const std::vector<WpFileRef> set = visitingOrder(parms_);
  if (!set.empty()) lastFile_ = set.front().path;
  throw DosError(err::kPathNotFound, "no White Pages directory " + parms_.wpDir);
}

void Sorter::commitPending() {
  for (int round = 0; !batch_.empty(); ++round) {
    std::vector<std::string> changed;
    try {
      changed = batch_.commit(kDupeFileName);
    } catch (const DosError&) {
      if (!batch_.failedPath().empty()) lastFile_ = batch_.failedPath();
      endRun();
      throw;
    }
    // A file changed behind the lock (by the board software) since it was
    // read is sorted again from what it holds now; one removed meanwhile
    // has nothing left to sort, as in the loop over the set.
    std::map<std::string, Counts> done;
    done.swap(pending_);
    for (const std::string& name : changed) {
      const Counts c = done[name];
      keptCount_ -= c.kept;
      dupeCount_ -= c.dupes;
    }
    if (!changed.empty() && round < kRedoRounds) files_.pauseForOtherWriter(round);
    for (const std::string& name : changed) {
      if (round == kRedoRounds) {
        // Still changing: left as the board software leaves it, for the
        // next run; the others go on.
        busy_.push_back(name);
        continue;
      }
      lastFile_ = name;
      if (files_.exists(name)) sortFile(name, /*quiet=*/true);
    }
  }
  endRun();
}

void Sorter::endRun() {
  batch_.clear();
  pending_.clear();
  pendingTones_ = 0;
  lock_.reset();
}

void Sorter::commitAfterError() {
  const std::string failed = lastFile_;
  try {
    commitPending();
  } catch (const DosError&) {
    // Nothing of the run of files was replaced; the first error is reported.
  } catch (const std::bad_alloc&) {
  }
  // Whatever failed, the run is over and the board's lock is let go before
  // the error is reported.
  endRun();
  lastFile_ = failed;
}

void Sorter::sortFile(const std::string& name, bool quiet) {
  if (!quiet) showSorting(name);

  // The sorted copy, written and read back: what is rebuilt is what
  // SORT.WP holds. It is a scratch copy, never flushed to disk: the White
  // Pages file is.
  FileStamp asRead;
  const std::string original = files_.readAll(name, &asRead);
  const std::string copy = sortCopyReadBack(sortedCopy(original));
  Split split = splitDuplicates(copy, quiet);
  keptCount_ += split.counts.kept;
  dupeCount_ += split.counts.dupes;

  // WPDUPE.DAT exists after every file, as it always did.
  lastFile_ = kDupeFileName;
  files_.touch(kDupeFileName);
  lastFile_ = name;
  queueSorted(name, original, asRead, std::move(split));
}

void Sorter::showSorting(const std::string& name) {
  showCentred(screen_, "Total " + numberAsText(keptCount_) + " Now sorting " + name, 12);
  showCentred(screen_, kSorterBanner, 1);
  showCentred(screen_, "Hit any key to stop", 24);
}

std::string Sorter::sortCopyReadBack(std::string sorted) {
  lastFile_ = kSortCopyName;
  files_.writeScratch(kSortCopyName, sorted);
  std::string copy = files_.readAll(kSortCopyName);
  if (copy != sorted) throw DosError(err::kDeviceIoError, "SORT.WP differs from what was written");
  return copy;
}

Sorter::Split Sorter::splitDuplicates(const std::string& copy, bool quiet) {
  Split split;
  split.kept.reserve(copy.size());
  std::string_view prevKey;  // empty for each file; no key is empty
  for (std::string_view line : splitLines(copy)) {
    const std::optional<std::string_view> key = duplicateKey(line);
    if (!key) continue;  // not a record: written nowhere
    if (*key == prevKey) {
      ++split.counts.dupes;
      split.dupes.append(line);
      split.dupes.append("\r\n");
      if (!quiet) {
        ++pendingTones_;
        platform_.tone(kDupeToneHz, kDupeToneTicks);
        showCentred(screen_, line, 12);
      }
    } else {
      if (!quiet) screen_.locate(24, 1);
      ++split.counts.kept;
      split.kept.append(line);
      split.kept.append("\r\n");
    }
    prevKey = *key;
  }
  return split;
}

void Sorter::queueSorted(const std::string& name, const std::string& original,
                         const FileStamp& asRead, Split split) {
  // A file that comes out as it went in (already sorted, no duplicates,
  // CR LF throughout) is left alone: same bytes, no rewrite, no flush.
  // Otherwise its new content and its duplicates are queued: the
  // duplicates reach WPDUPE.DAT, flushed, before the file is replaced, so a
  // failure or a crash can leave a line in both files, never in neither.
  if (split.kept == original) return;
  batch_.add(name, std::move(split.kept), asRead, std::move(split.dupes));
  Counts& queued = pending_[name];
  queued.kept += split.counts.kept;
  queued.dupes += split.counts.dupes;
}

bool Sorter::abortAsked() {
  if (!platform_.pollKey()) {
    showCentred(screen_, kSorterBanner, 1);
    screen_.locate(24, 1);
    return false;
  }
  // Whatever the answer, the files so far are written first: the question
  // may wait long, and other writers wait for the lock meanwhile.
  commitPending();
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
  if (!busy_.empty()) {
    std::string names;
    for (const std::string& name : busy_) names += (names.empty() ? "" : " ") + name;
    showCentred(screen_, "Left for the next run, changing while sorted: " + names, 17);
  }
  char took[32];
  std::snprintf(took, sizeof took, "%.1f", platform_.clockSeconds() - started_);
  std::string line = "Checked and sorted" + numberAsText(keptCount_) + " files, found and deleted" +
                     numberAsText(dupeCount_) + " duplicates (in WPDUPE.DAT), in " + took + " s";
  for (std::size_t i = 0; i < busy_.size(); ++i)
    line += (i == 0 ? "; left for the next run, changing while sorted: " : " ") + busy_[i];
  platform_.report(line);
}

}  // namespace

int runSorter(Platform& platform, SorterStart start) {
  SorterRun run;
  return runSorter(platform, start, run);
}

int runSorter(Platform& platform, SorterStart start, SorterRun& result) {
  try {
    Sorter sorter(platform);
    // Whichever way the run ends, what it left behind is told.
    struct Report {
      const Sorter& sorter;
      SorterRun& result;
      ~Report() { result.busyFiles = sorter.busyFiles(); }
    } report{sorter, result};
    if (start == SorterStart::FirstScreen) {
      if (!sorter.firstScreen()) {
        platform.present();
        return 0;
      }
    } else {
      sorter.continueUnseen();
    }
    // From here on every run-time error goes to the error handler.
    bool done = false;
    try {
      done = sorter.run();
    } catch (const DosError& e) {
      sorterError(platform, e.number(), sorter.lastFileOpened());
      return kSorterErrorStatus;
    } catch (const std::bad_alloc&) {
      sorterError(platform, err::kOutOfMemory, sorter.lastFileOpened());
      return kSorterErrorStatus;
    }
    platform.present();
    return done ? 0 : kSorterErrorStatus;
  } catch (const ProgramEnd& end) {
    return end.status;
  }
}

}  // namespace wp
