#pragma once
// The sorter's judgement of a sorted file: which lines are written back and
// which are taken out. A pure function of the sorted lines; what the run
// shows of it (tones, row 12) is the screen's business (sorter_face.h), and
// what it writes is the run's.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace wp {

// The verdict on one line of the sorted copy.
enum class LineVerdict : std::uint8_t {
  Kept,       // the first line of its duplicate key: written back
  Duplicate,  // a later line of the same key: taken out to WPDUPE.DAT
  NoKey,      // a non-empty line without "Q~": no record, taken out to WPDUPE.DAT
  Empty,      // an empty line: written nowhere
};

struct DuplicateSplit {
  std::string kept;      // the kept lines, each followed by CR LF
  // The lines taken out (the duplicates and the lines without a key), each
  // followed by CR LF, in sorted order: what goes to WPDUPE.DAT.
  std::string takenOut;
  long long keptCount = 0;
  long long dupeCount = 0;
  long long noKeyCount = 0;
  std::vector<LineVerdict> verdicts;  // one per sorted line, in order
};

// Splits the lines of a file in sorted order (sortLines, sorted_lines.h):
// of each run of lines with one duplicate key the first is kept and every
// later one is a duplicate. Only neighbours are compared, and a line
// without a key leaves the comparison as it was. No line that holds a byte
// is lost: a line without a key (a record whose home BBS is missing, a line
// cut short) is taken out with the duplicates, where the sysop finds it.
DuplicateSplit splitDuplicates(const std::vector<std::string_view>& sorted);

// The whole judgement of one file's text: its sorted copy (for SORT.WP),
// its split, and whether the kept lines are the file as it is (already
// sorted, no line taken out, CR LF throughout), so that it need not be
// rewritten.
struct SortedFile {
  std::string copy;
  DuplicateSplit split;
  bool unchanged = false;
};
SortedFile sortAndSplit(std::string_view text);

// The line of `split.takenOut` that starts at `at`, and `at` moved past it
// and its CR LF: for a face that walks the verdicts.
std::string_view nextTakenOut(const DuplicateSplit& split, std::size_t& at);

}  // namespace wp
