#pragma once
// The records of a White Pages file as the exchange's whole-file readers
// take them (--updates, --list): each line that starts with "C~" and a
// callsign closed by a blank, as far as the next LF (a record's text, as
// parseRecord reads it), the first line of each callsign only (the one a
// lookup finds). Other lines are passed over.

#include <string_view>
#include <unordered_set>

#include "platform/text/text_lines.h"

namespace wp {

// Calls each(callsign, line) for every record line of the text, in order.
template <typename Each>
void eachRecordLine(std::string_view text, Each&& each) {
  std::unordered_set<std::string_view> seen;
  for (std::string_view rest = text; !rest.empty();) {
    const std::string_view line = nextLfLine(rest);
    if (line.size() < 3 || line[0] != 'C' || line[1] != '~') continue;
    const std::size_t blank = line.find(' ');
    if (blank == std::string_view::npos || blank == 2) continue;
    const std::string_view callsign = line.substr(2, blank - 2);
    if (seen.insert(callsign).second) each(callsign, line);
  }
}

}  // namespace wp
