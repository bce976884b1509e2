#include "sorter/sorted_lines.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace wp {

namespace {

// A line with its first eight bytes as one big-endian number (zero bytes
// past its end), so most comparisons are one integer comparison. Ties on
// the number are settled by the whole lines; a line shorter than eight
// bytes gets the same number as the same line followed by NUL bytes, and
// the full comparison puts the shorter one first, as byte order wants.
struct KeyedLine {
  std::uint64_t head;
  std::string_view line;
};

std::uint64_t headOf(std::string_view line) {
  std::uint64_t h = 0;
  const std::size_t n = std::min<std::size_t>(line.size(), 8);
  for (std::size_t i = 0; i < 8; ++i)
    h = (h << 8) | (i < n ? static_cast<unsigned char>(line[i]) : 0u);
  return h;
}

}  // namespace

std::vector<std::string_view> sortLines(std::string_view text) {
  const std::vector<std::string_view> lines = splitLines(text);
  std::vector<KeyedLine> keyed;
  keyed.reserve(lines.size());
  for (std::string_view line : lines) keyed.push_back({headOf(line), line});
  // string_view compares through char_traits<char>, which orders bytes as
  // unsigned char: the plain byte order of a C-locale sort.
  std::sort(keyed.begin(), keyed.end(), [](const KeyedLine& a, const KeyedLine& b) {
    if (a.head != b.head) return a.head < b.head;
    return a.line < b.line;
  });
  std::vector<std::string_view> sorted;
  sorted.reserve(keyed.size());
  for (const KeyedLine& k : keyed) sorted.push_back(k.line);
  return sorted;
}

std::string sortedCopy(const std::vector<std::string_view>& sorted) {
  std::size_t total = 0;
  for (std::string_view line : sorted) total += line.size() + 2;
  std::string out;
  out.reserve(total);
  for (std::string_view line : sorted) {
    out.append(line);
    out.append("\r\n");
  }
  return out;
}

std::string sortedCopy(std::string_view text) { return sortedCopy(sortLines(text)); }

std::optional<std::string_view> duplicateKey(std::string_view line) {
  const std::size_t at = line.find("Q~");
  if (at == std::string_view::npos) return std::nullopt;
  return line.substr(0, at + 1);
}

}  // namespace wp
