#pragma once
// The sorter's view of a White Pages file as lines: the lines in sorted
// order, the sorted copy it writes to SORT.WP, and the duplicate key. Pure
// functions over bytes. The lines themselves are splitLines() of
// platform/text/text_lines.h.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/text/text_lines.h"

namespace wp {

// The lines of a file's text in ascending byte order (bytes compared as
// unsigned, a line before every longer line it begins), as views of `text`.
// Lines with the same duplicate key end up next to each other, since a key
// is a prefix of its lines.
std::vector<std::string_view> sortLines(std::string_view text);

// The sorted copy: the sorted lines, each followed by CR LF.
std::string sortedCopy(const std::vector<std::string_view>& sorted);
// The sorted copy of a file's text: sortedCopy(sortLines(text)).
std::string sortedCopy(std::string_view text);

// The duplicate key of a line: its text up to and including the "Q" of its
// first "Q~". Nothing for a line without "Q~".
std::optional<std::string_view> duplicateKey(std::string_view line);

}  // namespace wp
