#include "editor/visited_file.h"

#include "common/wp_file_set.h"

namespace wp {

VisitedFile::VisitedFile(BoardWriter& writer, std::string path, std::string text, const FileStamp& stamp)
    : writer_(writer), path_(std::move(path)), text_(std::move(text)), watch_(writer_.watch(path_)) {
  // The snapshot's text stands while the file held open is the one it was
  // read from.
  current_ = watch_ && watch_->made() == stamp;
}

// One look at the file held open; it is read again only when it changed.
// A missing file is looked for again each time.
void VisitedFile::readAgainIfChanged() {
  if (current_ && watch_ && !watch_->changed()) return;
  readAgain();
}

// The watch first, then the read: a change after the watch was made is
// seen by its next look, and a read that is not of the file watched is
// taken once more at the next record.
void VisitedFile::readAgain() {
  watch_ = writer_.watch(path_);
  FileStamp stamp;
  text_ = writer_.read(path_, &stamp);
  current_ = watch_ && text_ && watch_->made() == stamp;
  indexed_ = false;
}

// Where each "C~" + word + " " first stands: for a call sign without a
// blank, the place text.find would find.
void VisitedFile::index() {
  firstAt_.clear();
  const std::string_view text = *text_;
  for (std::size_t at = text.find("C~"); at != std::string_view::npos; at = text.find("C~", at + 1)) {
    const std::size_t blank = text.find(' ', at + 2);
    if (blank == std::string_view::npos) break;
    firstAt_.try_emplace(text.substr(at + 2, blank - at - 2), at);
  }
  indexed_ = true;
}

std::optional<ReadRecord> VisitedFile::record(std::string_view callsign) {
  readAgainIfChanged();
  if (!text_) return std::nullopt;
  std::optional<std::size_t> pos;
  if (callsign.find(' ') != std::string_view::npos) {
    pos = findRecord(*text_, callsign);
  } else {
    if (!indexed_) index();
    if (const auto it = firstAt_.find(callsign); it != firstAt_.end()) pos = it->second;
  }
  if (!pos) return std::nullopt;
  return ReadRecord{parseRecord(*text_, *pos), std::string(recordTextAt(*text_, *pos)) + " "};
}

}  // namespace wp
