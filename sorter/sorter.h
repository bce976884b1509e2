#pragma once
// Morvalin, the batch sorter: sorts every White Pages file of the set and
// moves duplicate records to WPDUPE.DAT.
//
// One run: the first screen ("C" continues, any other key ends with the
// screen left as it is), PARMS.ZQ (only wpDir and wpFileType are used), then
// every file of the set in visiting order. An existing file is sorted, its
// sorted copy written to SORT.WP in the current directory (a scratch copy,
// never read back), and the file rebuilt from the copy in memory: of the lines
// that share a duplicate key the first stays, every later one is appended to
// WPDUPE.DAT, and so is every non-empty line without a key (no line is
// destroyed); empty lines go. What is kept and what is taken out is decided
// apart from the screen (duplicate_split.h), and the next files are read
// and sorted on other cores while the earlier ones are written
// (read_ahead.h). A key pressed while files
// are handled asks whether to abort between two files. A summary ends the
// run. Any run-time error goes to sorterError (sorter_error.h).
//
// A White Pages file is never emptied or shortened by a failure: it is
// replaced atomically, and only once its complete new content exists and the
// duplicates taken out of it are in WPDUPE.DAT. A failure before that leaves
// it byte for byte as it was.
//
// Sharing the board. The files are read and written under the board lock
// (wp_file_set.h), in runs of files (Files::Batch): the lock is taken before
// the first file of a run is read, the run's new contents and duplicates are
// written under one flush barrier, and the lock is let go. A run ends after
// 52 files or 2 MiB, after 32 duplicates' tones when the speaker sounds
// (each takes a tick), at the end of the set, and when a key is pressed
// (what is pending is written before the abort question, which may wait
// long). A failure writes the files of the run before the one that failed,
// then is reported. The files read ahead for the next run are read under
// the lock of the run before; a file changed while the lock was let go in
// between, or by board software behind the lock, since it was read is not
// replaced but sorted again from what it holds then, without
// showing it again, after a short pause; a duplicate of such a file may
// then stand twice in WPDUPE.DAT, never nowhere. A file still changing
// after five such rounds is left as it is for the next run, the run goes
// on with the others, and its summary names the file (SorterRun).

#include <cstddef>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace wp {

inline constexpr const char* kSorterBanner = "Morvalin V2.13A";
inline constexpr const char* kSortCopyName = "SORT.WP";
inline constexpr const char* kDupeFileName = "WPDUPE.DAT";

// A run of files written under one flush barrier and one hold of the board
// lock ends after this many files or bytes (or at the end of the set, or
// when a key is pressed), so other writers wait for the lock a moment only
// and the pending contents stay small.
inline constexpr std::size_t kSorterRunFiles = 52;
inline constexpr std::size_t kSorterRunBytes = std::size_t{2} << 20;

// How a run starts: at the first screen, which waits for "C", and on the
// screens from there on; or, for an unattended run, as that screen's "C"
// would continue it, with nothing drawn or sounded at all (sorter_face.h).
enum class SorterStart { FirstScreen, Unattended };

// Runs the program on the platform and returns its exit status: 0 after the
// summary or when the first screen is left; 1 after "Cant find PARMS.ZQ"
// and after the error handler (a ProgramEnd from the platform gives its
// status). The summary's figures and the time the run took are reported
// through the platform as one line (naming any file left for the next run,
// see SorterRun), and a missing PARMS.ZQ as one error
// line (the error handler reports its own).
int runSorter(Platform& platform, SorterStart start = SorterStart::FirstScreen);

// What a run left undone, for a caller that reports on it (a summary line of
// an unattended run): the White Pages files that a writer without the lock
// kept changing while they were sorted (each sorted again a few times,
// after a short pause), left as they were for the next run, which went on
// with the others. The run's summary screen names them too.
struct SorterRun {
  std::vector<std::string> busyFiles;
};
int runSorter(Platform& platform, SorterStart start, SorterRun& result);

}  // namespace wp
