#include "editor/pass_lines.h"

#include <algorithm>

#include "common/byte_text.h"
#include "platform/text/text_lines.h"

namespace wp {

namespace {
// The blanks added to a snapshot, and the shortest rest of it that still
// holds a line to check.
constexpr std::string_view kSnapshotTail = "   ";
constexpr std::size_t kMinLineRest = 20;
}  // namespace

PassSnapshot::PassSnapshot(std::string content) : text_(std::move(content)) { text_ += kSnapshotTail; }

std::optional<std::string> PassSnapshot::nextLine() {
  if (text_.size() - at_ < kMinLineRest) return std::nullopt;
  const std::size_t cr = text_.find('\r', at_);
  std::string line;
  if (cr == std::string::npos) {
    // A last piece without a line end: the line is what the file holds
    // after the last line end (the added blanks are not part of it).
    line = text_.substr(at_, text_.size() - kSnapshotTail.size() - at_);
    at_ = text_.size();
  } else {
    line = text_.substr(at_, cr + 1 - at_);
    at_ = std::min(cr + 2, text_.size());
  }
  return line;
}

std::vector<std::string> shortFileEntries(std::string_view content) {
  std::vector<std::string> entries;
  while (!content.empty()) {
    const std::size_t end = content.find_first_of("\r\n");
    const std::string_view line = content.substr(0, end);
    content.remove_prefix(end == std::string_view::npos ? content.size() : end + 1);
    const bool text = std::any_of(line.begin(), line.end(), [](char c) { return static_cast<unsigned char>(c) > 32; });
    if (text) entries.push_back(std::string(line) + '\r');
  }
  return entries;
}

std::optional<std::string> lineCallsign(std::string_view line) {
  if (line.size() < 3) return std::nullopt;
  const std::size_t blank = line.find(' ', 2);
  if (blank == std::string_view::npos) return std::nullopt;
  const std::string_view word = trimLeadingBlanks(line.substr(0, blank + 1));
  if (word.size() < 2) return std::nullopt;
  // An empty callsign ("C~ ") is a callsign all the same: its record is
  // read and rejected for want of a digit, as nothing else can remove it.
  return std::string(trimTrailingBlanks(word.substr(2)));
}

bool isOwnRecord(std::string_view lastRecordText, std::string_view line) {
  std::string_view read = lastRecordText;
  if (!read.empty() && read.back() == ' ') read.remove_suffix(1);
  return withoutTrailingCr(read) == withoutTrailingCr(trimLeadingBlanks(line));
}

}  // namespace wp
