#pragma once
// What a run of the sorter shows while it works, apart from what it decides
// (duplicate_split.h) and writes (sorter.cpp). The screen face draws and
// sounds the program's screens exactly as they always were; the unattended
// face (`morvalin --batch`) draws nothing at all.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"
#include "sorter/duplicate_split.h"

namespace wp {

// The figures of a finished or aborted run.
struct SorterFigures {
  long long kept = 0;
  long long dupes = 0;
  long long noKey = 0;
  std::vector<std::string> busyFiles;  // left for the next run
};

class SorterFace {
 public:
  virtual ~SorterFace() = default;
  // Before the run: the screen face shows the first screen and waits for a
  // key; true when the run goes on ("C"). The colours are set and the
  // screen cleared for the run.
  virtual bool begin() = 0;
  // "Cant find PARMS.ZQ".
  virtual void noParms() = 0;
  // A file about to be sorted, with the kept lines counted before it.
  virtual void sorting(std::string_view name, long long keptSoFar) = 0;
  // One file's split, line by line: a tone and row 12 for each duplicate,
  // the cursor on row 24 for each kept line; a line without a key is not
  // shown.
  virtual void split(const DuplicateSplit& split) = 0;
  // A name of the set that has no file.
  virtual void missing(std::string_view name, long long keptSoFar) = 0;
  // Between two files with no key waiting.
  virtual void idle() = 0;
  // A key was waiting: the abort question is about to be asked.
  virtual void abortQuestion() = 0;
  // "Y" at the abort question.
  virtual void aborted() = 0;
  // The summary, after the last file (`cleared`: the screen is cleared
  // first) or after an abort.
  virtual void summary(const SorterFigures& figures, bool cleared) = 0;
};

// The program's screens, on the platform's screen and speaker.
std::unique_ptr<SorterFace> screenFace(Platform& platform);
// Nothing drawn, nothing sounded.
std::unique_ptr<SorterFace> unattendedFace();

}  // namespace wp
