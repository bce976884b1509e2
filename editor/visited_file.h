#pragma once
// The White Pages file a maintenance pass is visiting, as it holds now.
//
// Every record of a line is read afresh, as the file holds it at that
// moment, so that a store by another writer between two records is seen.
// Reading the whole file for each record, and searching it from its start,
// would make a pass grow with the square of a file's records; instead the
// file is read once per visit (the snapshot's read gives it) and held open
// (BoardWriter::watch), read again only when one look at the open file
// shows it changed, or when the pass wrote it itself (a dry run's writes
// change no file), and the first record of each call sign is found through
// an index of the text made once per reading.
//
// The record found is the one findRecord finds: the first place in the text
// where "C~" + callsign + " " stands.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/board_writer.h"
#include "editor/pass_judgement.h"

namespace wp {

class VisitedFile {
 public:
  // The file at `path` as the pass read it for its snapshot.
  VisitedFile(BoardWriter& writer, std::string path, std::string text, const FileStamp& stamp);

  // The first record of `callsign` as the file holds it now; nothing when
  // there is none, or no file. File errors leave as DosError.
  std::optional<ReadRecord> record(std::string_view callsign);
  // The pass has written the file: the next record reads it again.
  void written() { current_ = false; }

 private:
  void readAgainIfChanged();
  void readAgain();
  void index();
  std::optional<std::size_t> indexed(std::string_view callsign) const;

  BoardWriter& writer_;
  std::string path_;
  std::optional<std::string> text_;    // nothing: the file is missing
  std::unique_ptr<FileWatch> watch_;   // the file read, held open (nothing: missing)
  bool current_ = false;  // text_ is what the file holds while watch_ sees no change
  bool indexed_ = false;
  // Call sign: where its record starts. Open addressing, a power of two
  // in size and at most half full; an empty key marks a free slot (an
  // empty word is never indexed: its search text "C~ " needs no index).
  struct Slot {
    std::string_view callsign;
    std::size_t at = 0;
  };
  std::vector<Slot> firstAt_;
  std::vector<Slot> words_;  // index()'s list of every word, in text order
};

}  // namespace wp
