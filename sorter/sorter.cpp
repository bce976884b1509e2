#include "sorter/sorter.h"

#include <cstdio>
#include <exception>
#include <map>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "common/byte_text.h"
#include "common/parms.h"
#include "common/wp_file_set.h"
#include "platform/system/dos_error.h"
#include "sorter/duplicate_split.h"
#include "sorter/read_ahead.h"
#include "sorter/sorter_face.h"
#include "sorter/sorter_error.h"

namespace wp {

namespace {

// On a console whose speaker sounds, every duplicate's tone takes a tick
// (55 ms) while the lock is held: a run of files ends after this many.
constexpr long long kGroupTones = 32;
// How often a file that a writer without the lock keeps changing is sorted
// again (after a short pause each time) before the run leaves it for the
// next run and goes on with the others.
constexpr int kRedoRounds = 5;

class Sorter {
 public:
  Sorter(Platform& platform, SorterFace& face) : platform_(platform), face_(face), files_(platform.files()) {}

  // The first screen, or none; true when the run goes on.
  bool begin();
  // Everything after the first screen; errors leave as DosError. False
  // when there is no PARMS.ZQ.
  bool run();
  // The name for line 4 of the log entry.
  const std::string& lastFileOpened() const { return lastFile_; }
  // The files left for the next run because they kept changing.
  const std::vector<std::string>& busyFiles() const { return busy_; }

 private:
  // One existing file as the run visits it, read and sorted ahead: shown,
  // its sorted copy written to SORT.WP, its split shown, and taken.
  void sortVisited(ReadAhead::File& file);
  // A file sorted again because a writer without the lock changed it since
  // it was read; the screen and the speaker showed it the first time, and
  // SORT.WP keeps the copy of the file the run visited last.
  void sortAgain(const std::string& name);
  // Counts a sorted file and queues its new content and the lines taken
  // out of it for the run's commit, unless it comes out as it went in.
  void take(const std::string& name, const FileStamp& asRead, SortedFile sorted);
  // Takes the board lock unless it is held; true when it was taken now.
  bool holdLock(const std::string& path);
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
  void summary(bool cleared);

  struct Counts {
    long long kept = 0;
    long long dupes = 0;
    long long noKey = 0;
  };

  Platform& platform_;
  SorterFace& face_;
  Files& files_;
  ParmsConfig parms_;
  long long keptCount_ = 0;
  long long dupeCount_ = 0;
  long long noKeyCount_ = 0;  // lines without a key moved to WPDUPE.DAT
  // The file the sorter last opened or went to open: the configuration
  // file first, then whichever of SORT.WP, the White Pages file and
  // WPDUPE.DAT it touched last. The log names it, so an entry tells which
  // file failed.
  std::string lastFile_;

  // The board lock, held from the read of the first file of a run of files
  // (or read ahead for it) until that run is written.
  std::optional<Files::Lock> lock_;
  Files::Batch batch_{files_};
  std::map<std::string, Counts> pending_;  // what each queued file added to the counters
  long long pendingTones_ = 0;             // tones sounded since the lock was taken
  double started_ = 0;                     // the platform's clock when the run began
  bool dupeFileMade_ = false;              // WPDUPE.DAT made sure of
  std::vector<std::string> busy_;          // left for the next run: they kept changing
};

bool Sorter::begin() {
  started_ = platform_.clockSeconds();
  return face_.begin();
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
    face_.noParms();
    platform_.reportError(std::string("Cant find ") + kParmsFileName);
    return false;
  }
  parms_ = loadParms(files_, /*boundSize=*/false);
  requireWpDirectory();

  const std::vector<WpFileRef> set = visitingOrder(parms_);
  ReadAhead ahead(files_, set, [this](const std::string& path) { return holdLock(path); });
  while (std::optional<ReadAhead::File> file = ahead.next()) {
    // The copy of the file before goes before each name; for a file read
    // whole, its own copy is written over it next (sortVisited), which
    // leaves the same SORT.WP and keeps the scratch file's pages.
    lastFile_ = kSortCopyName;
    if (!(file->present && !file->failed) && files_.exists(kSortCopyName)) files_.remove(kSortCopyName);
    lastFile_ = file->ref->path;
    if (file->failed) std::rethrow_exception(file->failed);
    if (file->present) {
      sortVisited(*file);
      if (batch_.count() >= kSorterRunFiles || batch_.bytes() >= kSorterRunBytes ||
          (platform_.tonesTakeTime() && pendingTones_ >= kGroupTones))
        commitPending();
    } else {
      face_.missing(file->ref->path, keptCount_);
    }
    if (abortAsked()) {
      face_.aborted();
      summary(/*cleared=*/false);
      return true;
    }
  }
  commitPending();
  summary(/*cleared=*/true);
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
      noKeyCount_ -= c.noKey;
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
      if (files_.exists(name)) sortAgain(name);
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

void Sorter::sortVisited(ReadAhead::File& file) {
  const std::string& name = file.ref->path;
  face_.sorting(name, keptCount_);
  SortedFile sorted = file.sorted.get();
  file.text.reset();
  // SORT.WP is the sorter's scratch copy of the file it handles, never
  // flushed to disk; the copy kept in memory is the one the file is
  // rebuilt from, so it is not read back.
  lastFile_ = kSortCopyName;
  files_.writeScratch(kSortCopyName, sorted.copy);
  face_.split(sorted.split);
  pendingTones_ += sorted.split.dupeCount;
  take(name, file.asRead, std::move(sorted));
}

void Sorter::sortAgain(const std::string& name) {
  FileStamp asRead;
  const std::string text = files_.readAll(name, &asRead);
  take(name, asRead, sortAndSplit(text));
}

void Sorter::take(const std::string& name, const FileStamp& asRead, SortedFile sorted) {
  const DuplicateSplit& split = sorted.split;
  keptCount_ += split.keptCount;
  dupeCount_ += split.dupeCount;
  noKeyCount_ += split.noKeyCount;

  // WPDUPE.DAT exists from the first file on, as it always did; nothing
  // but appends touches it, so it is made sure of once a run.
  if (!dupeFileMade_) {
    lastFile_ = kDupeFileName;
    files_.touch(kDupeFileName);
    dupeFileMade_ = true;
  }
  lastFile_ = name;
  // A file that comes out as it went in (already sorted, nothing taken
  // out, CR LF throughout) is left alone: same bytes, no rewrite, no flush.
  // Otherwise its new content and the lines taken out are queued: those
  // reach WPDUPE.DAT, flushed, before the file is replaced, so a failure or
  // a crash can leave a line in both files, never in neither.
  if (sorted.unchanged) return;
  holdLock(name);
  batch_.add(name, std::move(sorted.split.kept), asRead, std::move(sorted.split.takenOut));
  Counts& queued = pending_[name];
  queued.kept += split.keptCount;
  queued.dupes += split.dupeCount;
  queued.noKey += split.noKeyCount;
}

bool Sorter::holdLock(const std::string& path) {
  if (lock_) return false;
  lock_.emplace(lockBoardOf(files_, path));
  return true;
}

bool Sorter::abortAsked() {
  if (!platform_.pollKey()) {
    face_.idle();
    return false;
  }
  // Whatever the answer, the files so far are written first: the question
  // may wait long, and other writers wait for the lock meanwhile.
  commitPending();
  face_.abortQuestion();
  return upperAscii(platform_.waitKey()) == 'Y';
}

void Sorter::summary(bool cleared) {
  face_.summary(SorterFigures{keptCount_, dupeCount_, noKeyCount_, busy_}, cleared);
  char took[32];
  std::snprintf(took, sizeof took, "%.1f", platform_.clockSeconds() - started_);
  std::string line = "Checked and sorted" + numberAsText(keptCount_) + " files, found and deleted" +
                     numberAsText(dupeCount_) + " duplicates (in WPDUPE.DAT), moved" + numberAsText(noKeyCount_) +
                     " lines without a home BBS (to WPDUPE.DAT), in " + took + " s";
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
    const std::unique_ptr<SorterFace> face =
        start == SorterStart::FirstScreen ? screenFace(platform) : unattendedFace();
    Sorter sorter(platform, *face);
    // Whichever way the run ends, what it left behind is told.
    struct Report {
      const Sorter& sorter;
      SorterRun& result;
      ~Report() { result.busyFiles = sorter.busyFiles(); }
    } report{sorter, result};
    if (!sorter.begin()) {
      platform.present();
      return 0;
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
