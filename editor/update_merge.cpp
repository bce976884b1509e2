#include "editor/update_merge.h"

#include <algorithm>
#include <map>
#include <optional>

#include "common/announced_snapshot.h"
#include "common/record_stores.h"
#include "common/wp_merge.h"
#include "platform/files/files.h"
#include "platform/system/dos_error.h"

namespace wp {

namespace {

// How often a file that a writer without the lock keeps changing is merged
// again before the run gives up on it.
constexpr int kMergeAgain = 5;

bool startsAsUpdateLine(std::string_view text) {
  return text.size() >= 3 && (text[0] == 'O' || text[0] == 'o') && (text[1] == 'N' || text[1] == 'n') && text[2] == ' ';
}

}  // namespace

// One file of a round, merged: its new text, what the merge did to it,
// and the snapshot lines of the records it stored.
struct UpdateMerge::FileMerge {
  std::string path;
  FileStamp asRead;
  bool changed = false;
  std::string content;
  MergeTotals counts;
  std::vector<std::string> refusals;  // "FILE:LINE: reason"
  std::string snapshotLines;
};

UpdateMerge::UpdateMerge(BoardWriter& writer, const ParmsConfig& parms, const Date& today, Platform& pf,
                         HomeCompletion completeHome)
    : writer_(writer), parms_(parms), today_(today), pf_(pf), completeHome_(std::move(completeHome)) {}

void UpdateMerge::mergeInput(ByteSource& input, std::string_view name) {
  BoundedLines lines(input);
  for (InputLine line; lines.next(line);) {
    take(line, name);
    if (pending_.size() >= kMergeRound) mergeRound();
  }
}

void UpdateMerge::finish() { mergeRound(); }

void UpdateMerge::refuse(const std::string& where, const std::string& reason) {
  ++totals_.refused;
  pf_.reportError(where + ": " + reason);
}

void UpdateMerge::take(const InputLine& line, std::string_view name) {
  if (!startsAsUpdateLine(line.text)) return;
  ++totals_.read;
  const std::string where = std::string(name) + ":" + std::to_string(line.number);
  if (line.tooLong) return refuse(where, "line longer than " + std::to_string(kInputLineBound) + " bytes");
  UpdateReading r = readUpdateLine(line.text, today_);
  if (r.kind == UpdateReading::Kind::Refused) return refuse(where, r.reason);
  pending_.push_back({std::move(r.line), where});
}

UpdateMerge::FileMerge UpdateMerge::mergeFile(const std::string& path, const std::vector<const Pending*>& lines,
                                              bool snapshot) {
  FileMerge m;
  m.path = path;
  const std::optional<std::string> text = writer_.read(path, &m.asRead);
  RecordStores stores(text.value_or(""));
  for (const Pending* p : lines) {
    MergeVerdict v = mergeUpdate(stores.record(p->line.callsign), p->line);
    if (v.kind == MergeVerdict::Kind::Known) {
      ++m.counts.known;
      continue;
    }
    if (const std::optional<std::string> why = checkPassRejection(v.record, completeHome_)) {
      ++m.counts.refused;
      m.refusals.push_back(p->where + ": the check pass would reject the record: " + *why);
      continue;
    }
    ++(v.kind == MergeVerdict::Kind::Add ? m.counts.added : m.counts.changed);
    stores.store(v.record);
    if (snapshot) appendMergedEntry(m.snapshotLines, v.record.callsign, fingerprintOf(formatRecordLine(v.record)));
  }
  m.changed = stores.changed();
  if (!m.changed) return m;
  if (!text) {
    // A batch replaces files that are there: a new file is made empty
    // first (only now, so that lines that change nothing make no file),
    // and merged again should it hold something by then.
    writer_.createFile(path);
    const std::optional<std::string> made = writer_.read(path, &m.asRead);
    if (made && !made->empty()) return mergeFile(path, lines, snapshot);
  }
  m.content = stores.result();
  return m;
}

void UpdateMerge::account(const FileMerge& m) {
  totals_.added += m.counts.added;
  totals_.changed += m.counts.changed;
  totals_.known += m.counts.known;
  totals_.refused += m.counts.refused;
  for (const std::string& line : m.refusals) pf_.reportError(line);
}

void UpdateMerge::mergeRound() {
  if (pending_.empty()) return;
  // The lines of each file, in their order; a network callsign always has
  // a file.
  std::map<std::string, std::vector<const Pending*>> byFile;
  for (const Pending& p : pending_) byFile[*wpFileName(p.line.callsign, parms_)].push_back(&p);
  const std::optional<Files::Lock> lock = writer_.lockBoard(byFile.begin()->first);
  const bool snapshot = writer_.read(kAnnouncedFileName).has_value();
  std::map<std::string, FileMerge> merged;
  for (const auto& [path, lines] : byFile) merged.emplace(path, mergeFile(path, lines, snapshot));
  for (int again = 0;; ++again) {
    std::vector<BoardWriter::Replacement> files;
    for (auto& [path, m] : merged)
      if (m.changed) files.push_back({path, m.content, m.asRead, m.snapshotLines});
    const std::vector<std::string> busy = writer_.replaceTogether(std::move(files), kAnnouncedFileName);
    std::map<std::string, FileMerge> left;
    for (auto& [path, m] : merged) {
      if (std::find(busy.begin(), busy.end(), path) == busy.end()) account(m);
      else left.emplace(path, FileMerge{});
    }
    if (left.empty()) break;
    if (again == kMergeAgain) throw FileKeptChanging(err::kPathFileAccessError, "kept changing: " + left.begin()->first);
    for (auto& [path, m] : left) m = mergeFile(path, byFile.at(path), snapshot);
    merged.swap(left);
  }
  pending_.clear();
}

std::string UpdateMerge::summary() const {
  return "Merged: " + std::to_string(totals_.read) + " read, " + std::to_string(totals_.added) + " added, " +
         std::to_string(totals_.changed) + " changed, " + std::to_string(totals_.known) + " already known, " +
         std::to_string(totals_.refused) + " refused";
}

}  // namespace wp
