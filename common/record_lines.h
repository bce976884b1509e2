#pragma once
// The records of a White Pages file as the exchange's whole-file readers
// take them (--updates, --list): each line that starts with "C~" and a
// callsign closed by a blank, as far as the next LF (a record's text, as
// parseRecord reads it), the first line of each callsign only (the one a
// lookup finds). Other lines are passed over.

#include <bit>
#include <functional>
#include <string_view>
#include <vector>

#include "platform/text/text_lines.h"

namespace wp {

// The callsigns met in one text, in a flat table sized for the text (a
// record line is longer than 8 bytes): every record of the whole set goes
// through one on every announcement.
class SeenCallsigns {
 public:
  explicit SeenCallsigns(std::size_t textSize) : slots_(std::bit_ceil(textSize / 4 + 16)) {}
  // True the first time a callsign is met.
  bool firstTime(std::string_view callsign) {
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t at = std::hash<std::string_view>{}(callsign) & mask;; at = (at + 1) & mask) {
      if (slots_[at].data() == nullptr) {
        slots_[at] = callsign;
        return true;
      }
      if (slots_[at] == callsign) return false;
    }
  }

 private:
  std::vector<std::string_view> slots_;
};

// Calls each(callsign, line) for every record line of the text, in order.
template <typename Each>
void eachRecordLine(std::string_view text, Each&& each) {
  SeenCallsigns seen(text.size());
  for (std::string_view rest = text; !rest.empty();) {
    const std::string_view line = nextLfLine(rest);
    if (line.size() < 3 || line[0] != 'C' || line[1] != '~') continue;
    const std::size_t blank = line.find(' ');
    if (blank == std::string_view::npos || blank == 2) continue;
    const std::string_view callsign = line.substr(2, blank - 2);
    if (seen.firstTime(callsign)) each(callsign, line);
  }
}

}  // namespace wp
