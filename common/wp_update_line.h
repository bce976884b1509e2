#pragma once
// The update line, the form in which the boards of a packet network tell
// each other what they learned about their users, one line of a message
// body each:
//
//   On 261230 N0CALL/U @ N0HUB.#NOCAL.CA.USA.NA zip 95014 Joe Cupertino, CA
//
// "On", the date YYMMDD, the callsign with an optional "/T", "@", the home
// BBS (its callsign, optionally "." and its hierarchical address), "zip",
// the zip code, the name (one word) and the location (the rest of the
// line, blanks included). Words are separated by one or more blanks; "On",
// "@" and "zip" match in any letter case. T is U (the user gave it at the
// home BBS: definitive), G (guessed from message headers) or I (passed on
// by another board); without "/T" it counts as G. "?" in place of the zip,
// the name or the location means unknown.
//
// A line that does not start with "On " is no update line (a header, an
// "R:" line, text) and is ignored. A line that does but breaks a rule is
// refused as a whole, with its reason; nothing of it is used.

#include <optional>
#include <string>
#include <string_view>

#include "common/wp_file_set.h"
#include "platform/platform.h"

namespace wp {

// The bounds the network's boards keep to.
inline constexpr std::size_t kUpdateHomeBoardMax = 40;
inline constexpr std::size_t kUpdateZipMax = 8;
inline constexpr std::size_t kUpdateNameMax = 12;
inline constexpr std::size_t kUpdateLocationMax = 30;

struct UpdateLine {
  std::string date;       // YYMMDD
  std::string callsign;   // upper-cased
  char kind = 'G';        // 'U', 'G' or 'I'
  std::string homeBoard;  // upper-cased
  std::string zip;        // empty: unknown ("?")
  std::string name;       // empty: unknown
  std::string location;   // empty: unknown; may hold blanks
  bool operator==(const UpdateLine&) const = default;
};

struct UpdateReading {
  enum class Kind { NotUpdate, Refused, Update };
  Kind kind = Kind::NotUpdate;
  std::string reason;  // Refused: why, in a few words
  UpdateLine line;     // Update
};

// Reads one line (without its line end; a CR or LF left at its end is
// taken off). `today` bounds the date: a line may not come from the future.
UpdateReading readUpdateLine(std::string_view text, const Date& today);

// True when `callsign` is one by the network's rule: 3 to 6 letters and
// digits, at least one of them a digit.
bool isNetworkCallsign(std::string_view callsign);

// The update line that announces a record, without a line end: T is U when
// the record's home BBS is this board (its callsign before any "." is
// `boardSign`), I otherwise; "?" for an empty zip, name or location.
// Nothing for a record without a home BBS or a last-on date, which is not
// announced.
std::optional<std::string> formatUpdateLine(const WpRecord& record, std::string_view boardSign);

// The callsign of a home BBS: its text up to the first ".".
std::string_view homeBbsCallsign(std::string_view homeBoard);

}  // namespace wp
