#pragma once
// The two line rules of the board's text files.
//
// White Pages files, the sorter's input and the files the editor lists: a
// line ends at CR LF, at a lone LF or at a lone CR (splitLines, findLineEnd).
//
// PARMS.ZQ and the licence data: a line ends at LF, and a CR right before
// the LF belongs to the line end, not to the line (nextLfLine, then
// withoutTrailingCr); a CR anywhere else is text.
//
// The lines are views of the text given; the line ends are not part of
// them.

#include <cstddef>
#include <string_view>
#include <vector>

namespace wp {

// The lines of a text by the first rule. Text after the last line end is a
// last line of its own; an empty text has no lines.
std::vector<std::string_view> splitLines(std::string_view text);

// Where the first line end (CR or LF) at or after `from` stands, or npos.
// After a CR, an LF that follows belongs to the same line end.
std::size_t findLineEnd(std::string_view text, std::size_t from = 0);

// The text up to the next LF, or all of it when there is none; `rest` is
// moved past that LF. A CR before the LF stays in the line.
std::string_view nextLfLine(std::string_view& rest);

// The line without one CR at its end.
constexpr std::string_view withoutTrailingCr(std::string_view line) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

}  // namespace wp
