#include "sorter/sorted_lines.h"

#include <algorithm>

namespace wp {

std::vector<std::string_view> splitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  const std::size_t n = text.size();
  while (start < n) {
    std::size_t end = start;
    while (end < n && text[end] != '\n' && text[end] != '\r') ++end;
    lines.push_back(text.substr(start, end - start));
    if (end == n) break;
    start = end + 1;
    if (text[end] == '\r' && start < n && text[start] == '\n') ++start;
  }
  return lines;
}

std::string sortedCopy(std::string_view text) {
  std::vector<std::string_view> lines = splitLines(text);
  // string_view compares through char_traits<char>, which orders bytes as
  // unsigned char: the plain byte order of a C-locale sort.
  std::sort(lines.begin(), lines.end());
  std::string out;
  std::size_t total = 0;
  for (std::string_view line : lines) total += line.size() + 2;
  out.reserve(total);
  for (std::string_view line : lines) {
    out.append(line);
    out.append("\r\n");
  }
  return out;
}

std::optional<std::string_view> duplicateKey(std::string_view line) {
  const std::size_t at = line.find("Q~");
  if (at == std::string_view::npos) return std::nullopt;
  return line.substr(0, at + 1);
}

}  // namespace wp
