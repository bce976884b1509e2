#pragma once
// The White Pages queries as the network's boards answer them: a query
// line of a message ("N0CALL QTH?"), the selection of --list (callsign and
// zip patterns, the home BBS, an element of its hierarchical address), and
// the one line a record is shown as.

#include <optional>
#include <string>
#include <string_view>

#include "common/wp_file_set.h"

namespace wp {

// The callsign of a query line "CALL QTH?" (any letter case, blanks around
// the words), upper-cased; nothing for any other line. The callsign must
// be one by the network's rule (isNetworkCallsign).
std::optional<std::string> readQueryLine(std::string_view text);

// True when `text` matches `pattern` as a whole: "*" stands for any run of
// characters (none too), "?" for any one, every other character for
// itself in any letter case (a..z and A..Z alike).
bool matchesPattern(std::string_view pattern, std::string_view text);

// What --list selects; an empty text selects everything.
struct RecordSelection {
  std::string callPattern;  // matchesPattern on the callsign
  std::string atBbs;        // the home BBS's callsign, any case
  std::string area;         // an element of the hierarchical address, any case
  std::string zipPattern;   // matchesPattern on the zip
};
bool isSelected(const WpRecord& record, const RecordSelection& selection);

// "CALL HOMEBBS NAME ZIP LOCATION", "?" for an empty value.
std::string listLine(const WpRecord& record);

}  // namespace wp
