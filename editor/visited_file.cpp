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
  const std::string_view text = *text_;
  std::vector<Slot>& words = words_;
  words.clear();
  for (std::size_t at = text.find("C~"); at != std::string_view::npos; at = text.find("C~", at + 1)) {
    const std::size_t blank = text.find(' ', at + 2);
    if (blank == std::string_view::npos) break;
    if (blank > at + 2) words.push_back({text.substr(at + 2, blank - at - 2), at});
  }
  std::size_t size = 16;
  while (size < 2 * words.size()) size *= 2;
  firstAt_.assign(size, Slot{});
  for (const Slot& word : words) {
    std::size_t i = std::hash<std::string_view>{}(word.callsign) & (size - 1);
    while (!firstAt_[i].callsign.empty() && firstAt_[i].callsign != word.callsign) i = (i + 1) & (size - 1);
    if (firstAt_[i].callsign.empty()) firstAt_[i] = word;
  }
  indexed_ = true;
}

std::optional<std::size_t> VisitedFile::indexed(std::string_view callsign) const {
  const std::size_t mask = firstAt_.size() - 1;
  for (std::size_t i = std::hash<std::string_view>{}(callsign) & mask; !firstAt_[i].callsign.empty(); i = (i + 1) & mask)
    if (firstAt_[i].callsign == callsign) return firstAt_[i].at;
  return std::nullopt;
}

std::optional<ReadRecord> VisitedFile::record(std::string_view callsign) {
  readAgainIfChanged();
  if (!text_) return std::nullopt;
  std::optional<std::size_t> pos;
  if (callsign.empty() || callsign.find(' ') != std::string_view::npos) {
    pos = findRecord(*text_, callsign);
  } else {
    if (!indexed_) index();
    pos = indexed(callsign);
  }
  if (!pos) return std::nullopt;
  const std::string_view text = recordTextAt(*text_, *pos);
  std::optional<ReadRecord> read{ReadRecord{parseRecord(text, 0), {}}};
  read->text.reserve(text.size() + 1);
  read->text.append(text).push_back(' ');
  return read;
}

}  // namespace wp
