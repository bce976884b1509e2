#include "editor/visited_file.h"

#include "common/wp_file_set.h"

namespace wp {

VisitedFile::VisitedFile(BoardWriter& writer, std::string path, std::string text, const FileStamp& stamp)
    : writer_(writer), path_(std::move(path)), text_(std::move(text)), stamp_(stamp) {}

// One look at the stamp; the file is read again only when it changed.
void VisitedFile::readAgainIfChanged() {
  const std::optional<FileStamp> now = writer_.stamp(path_);
  if (current_ && text_ && now && *now == stamp_) return;
  if (current_ && !text_ && !now) return;
  text_ = writer_.read(path_, &stamp_);
  current_ = true;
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
