#pragma once
// The sorter's view of a White Pages file as lines: the sorted copy it
// writes to SORT.WP, and the duplicate key. Pure functions over bytes. The
// lines themselves are splitLines() of platform/text/text_lines.h.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/text/text_lines.h"

namespace wp {

// The sorted copy of a file's text: its lines in ascending byte order (bytes
// compared as unsigned, a line before every longer line it begins), each
// followed by CR LF. Lines with the same duplicate key end up next to each
// other, since a key is a prefix of its lines.
std::string sortedCopy(std::string_view text);

// The duplicate key of a line: its text up to and including the "Q" of its
// first "Q~". Nothing for a line without "Q~".
std::optional<std::string_view> duplicateKey(std::string_view line);

}  // namespace wp
