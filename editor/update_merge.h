#pragma once
// `varnel --merge-updates FILE...`: the update lines of partners' messages
// (wp_update_line.h) merged into the board by the merge rule (wp_merge.h).
// The judgement is the merge rule's; this is its performer.
//
// Each input is read as a stream, line by line with a bound on a line's
// length (bounded_lines.h); lines that are no update line are passed over.
// A refused line is reported as "FILE:LINE: reason" through the
// platform's error lines (an unattended run puts the program's name
// before it), and counted: a line that starts with "On " and
// breaks a rule of the line, a line over the bound that starts so, and a
// line whose merged record the check pass would reject (merge_check.h).
//
// Writing. The update lines are gathered in rounds of up to kMergeRound
// lines (one round for any message of ordinary size). A round is merged
// under the board lock: every file its lines touch is read, all of its
// lines are merged onto it in their order, and every changed file is
// replaced once, all of them together through the writer's crash-safe
// batch (a kill at any moment leaves each file old or new). Lines that
// are not touched keep their bytes. A file a writer without the lock
// changed since it was read is merged again from what it holds then (a
// few times, then error 75). With a snapshot of what was announced (a
// board that has run --updates), the records the merge added or changed
// are appended to it in the same batch: they came from the network, and
// are not announced back to it.
//
// Memory: a round's lines and the files it touches, whatever the size of
// the input.

#include <string>
#include <string_view>
#include <vector>

#include "common/board_writer.h"
#include "common/parms.h"
#include "common/wp_update_line.h"
#include "editor/merge_check.h"
#include "platform/platform.h"
#include "platform/text/bounded_lines.h"

namespace wp {

inline constexpr std::size_t kMergeRound = 50000;

struct MergeTotals {
  long long read = 0;  // update lines: starting with "On "
  long long added = 0;
  long long changed = 0;
  long long known = 0;
  long long refused = 0;
};

class UpdateMerge {
 public:
  // `completeHome` completes a bare home BBS as the check pass does (none:
  // a bare home BBS stays bare, and the record is refused).
  UpdateMerge(BoardWriter& writer, const ParmsConfig& parms, const Date& today, Platform& pf,
              HomeCompletion completeHome = {});
  // Reads the input to its end, merging a round whenever one is full; a
  // failure to read leaves as DosError (the rounds merged before stay).
  void mergeInput(ByteSource& input, std::string_view name);
  // Merges what is gathered.
  void finish();
  const MergeTotals& totals() const { return totals_; }
  // "Merged: N read, N added, N changed, N already known, N refused".
  std::string summary() const;

 private:
  struct Pending {
    UpdateLine line;
    std::string where;  // "FILE:LINE"
  };
  struct FileMerge;
  void take(const InputLine& line, std::string_view name);
  void refuse(const std::string& where, const std::string& reason);
  void mergeRound();
  FileMerge mergeFile(const std::string& path, const std::vector<const Pending*>& lines, bool snapshot);
  void account(const FileMerge& m);

  BoardWriter& writer_;
  const ParmsConfig& parms_;
  Date today_;
  Platform& pf_;
  HomeCompletion completeHome_;
  std::vector<Pending> pending_;
  MergeTotals totals_;
};

}  // namespace wp
