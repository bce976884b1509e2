/*
 * Sorts lines into the text to write back and the text taken out, in one pass that remembers only
 * the last key seen. sortAndSplit runs it on freshly sorted text, and nextTakenOut reads the
 * second text back.
 */
#include "sorter/duplicate_split.h"

#include <optional>

#include "sorter/sorted_lines.h"

namespace wp {

namespace {

void appendLine(std::string& to, std::string_view line) {
  to.append(line);
  to.append("\r\n");
}

}  // namespace

DuplicateSplit splitDuplicates(const std::vector<std::string_view>& sorted) {
  DuplicateSplit split;
  split.verdicts.reserve(sorted.size());
  std::size_t total = 0;
  // The 2 is the CR LF that appendLine adds; the sum is an upper bound, so the kept text never has
  // to grow.
  for (std::string_view line : sorted) total += line.size() + 2;
  split.kept.reserve(total);
  std::string_view prevKey;  // empty for each file; no key is empty
  for (std::string_view line : sorted) {
    const std::optional<std::string_view> key = duplicateKey(line);
    if (!key) {
      split.verdicts.push_back(line.empty() ? LineVerdict::Empty : LineVerdict::NoKey);
      if (line.empty()) continue;
      ++split.noKeyCount;
      appendLine(split.takenOut, line);
      continue;
    }
    if (*key == prevKey) {
      split.verdicts.push_back(LineVerdict::Duplicate);
      ++split.dupeCount;
      appendLine(split.takenOut, line);
    } else {
      split.verdicts.push_back(LineVerdict::Kept);
      ++split.keptCount;
      appendLine(split.kept, line);
    }
    prevKey = *key;
  }
  return split;
}

SortedFile sortAndSplit(std::string_view text) {
  const std::vector<std::string_view> sorted = sortLines(text);
  SortedFile file{sortedCopy(sorted), splitDuplicates(sorted), false};
  // Comparing bytes catches line ends too: "Q~A\n" is kept as "Q~A\r\n" and counts as changed.
  file.unchanged = file.split.kept == text;
  return file;
}

std::string_view nextTakenOut(const DuplicateSplit& split, std::size_t& at) {
  const std::string_view all(split.takenOut);
  // At the end of the text this finds nothing, the line is empty and `at` stays.
  const std::size_t end = all.find("\r\n", at);
  const std::string_view line = all.substr(at, end - at);
  at = end == std::string_view::npos ? all.size() : end + 2;
  return line;
}

}  // namespace wp
