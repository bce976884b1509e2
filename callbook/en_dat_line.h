#pragma once
// One line of the licence entity file EN.dat: "|"-separated fields, no
// quoting. The callbook keeps five of them: call sign (field 5), first name
// (9), city (17), state (18) and zip code (19), looks at the entity type (6)
// to tell the licensee's own line from a contact's, and at the unique system
// identifier (2) to find the licence's header (hd_dat_line.h).

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "common/callbook_protocol.h"

namespace wp {

// The call sign longer than any the licence office issues; a field this long
// is not a call sign and its line is skipped.
inline constexpr std::size_t kMaxCallsignLength = 16;

// What a lookup answers, cut to the room the reply area gives each text;
// a zip code is its five leading digits, which fit its field.
inline constexpr std::size_t kMaxNameLength = kReplyName.room();
inline constexpr std::size_t kMaxCityLength = kReplyCity.room();
inline constexpr std::size_t kMaxStateLength = kReplyState.room();
inline constexpr std::size_t kMaxZipLength = 5;
static_assert(kMaxZipLength <= kReplyZip.room());

// The fields of one line as the callbook keeps them: blanks taken off both
// ends, each cut to its room above (the zip code to its leading digits, at
// most five). Views into the line; letters are upper-cased when the entry is
// stored (CallbookTable::Run::add).
struct EnDatEntry {
  std::string_view callsign, name, city, state, zip;
  // The line of the licensee (entity type L), or of an older layout that has
  // no entity type; a contact line (CL, CE, ...) is not.
  bool licensee = true;
  // The unique system identifier: the licence the line belongs to; 0 when
  // the field is empty or no number that fits 32 bits.
  std::uint32_t id = 0;
};

// Field 2 of a licence file line as an identifier (0: none).
std::uint32_t licenceIdentifier(std::string_view field);

// Reads one line without its LF; a CR at its end is ignored. A line with
// fewer fields gives what it has (missing fields are empty). False, and the
// line is to be skipped, when it has no call sign or one longer than
// kMaxCallsignLength.
bool readEnDatLine(std::string_view line, EnDatEntry& entry);

}  // namespace wp
