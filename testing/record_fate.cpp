/*
 * Compares a file's text before and after a run, line by line, with the reject text to find
 * records that vanished without trace.
 */
#include "testing/record_fate.h"

namespace wp {

std::vector<std::string> linesWithEnds(std::string_view text, bool* whole) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t lf = text.find('\n', at);
    const std::size_t end = lf == std::string_view::npos ? text.size() : lf + 1;
    lines.emplace_back(text.substr(at, end - at));
    at = end;
  }
  if (whole) *whole = text.empty() || text.back() == '\n';
  return lines;
}

std::string recordKey(std::string_view line) { return std::string(line.substr(0, line.find(' ') + 1)); }

std::string rejectEntryOf(std::string_view line) {
  // Removes the LF alone, so a line ending in CR LF gives an entry ending in CR CR LF.
  if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
  return std::string(line) + "\r\n";
}

RecordFate fateOfRecords(std::string_view before, std::string_view after, std::string_view rejects) {
  RecordFate fate;
  const std::vector<std::string> now = linesWithEnds(after);
  for (const std::string& line : linesWithEnds(before)) {
    const std::string key = recordKey(line);
    bool kept = false;
    // Only the key is compared, so a record whose other fields were changed still counts as kept.
    for (const std::string& l : now) kept = kept || l.rfind(key, 0) == 0;
    // The whole entry must be present, its final CR LF included. A record both kept and rejected
    // adds to the count but is not lost.
    const bool rejected = rejects.find(rejectEntryOf(line)) != std::string_view::npos;
    fate.rejected += rejected;
    if (!kept && !rejected) fate.lost.push_back(line);
  }
  return fate;
}

}  // namespace wp
