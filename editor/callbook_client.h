#pragma once
// The client side of the SAMAPI callbook service, reached through the
// multiplex call of the platform. Two calls: the installation check and the
// lookup of one callsign (the protocol: common/callbook_protocol.h). Nothing
// is kept between calls: every call reads the identifier from SAMAPI again.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/callbook_protocol.h"
#include "platform/platform.h"

namespace wp {

// The identifier for the SAMAPI of the platform's environment
// (callbookIdFromSamapi).
std::uint8_t samapiIdentifier(Platform& pf);

// True when the service answers the installation check: AX = AH:00h goes
// out, and AL = 01h with AH not 0 comes back.
bool probeCallbook(Platform& pf);

// The three texts a reply area yields for a callsign, or nothing when the
// callsign's text occurs nowhere in the area (after the area is
// upper-cased). A field that holds no zero byte within its length, or whose
// first byte is zero, is empty; location is city, one blank, state.
struct CallbookAnswer {
  std::string name;
  std::string zip;
  std::string location;
};
std::optional<CallbookAnswer> cutReply(std::string replyArea, std::string_view callsign);

// The lookup. `callsign` comes back normalised (blanks off both ends,
// upper-cased); `name` and `zip` are emptied. Found: the three texts of the
// answer. Not found: `location` keeps what the caller passed. A service
// that does not answer the installation check is tried again every
// kCallbookRetryEvery seconds (Platform::wait) for kCallbookRetrySeconds;
// when it still does not answer, the lookup sounds the bell, writes
// "*** Sampai not installed" and a line end, and ends the program with
// status 1 (throws ProgramEnd{1}); nothing is saved.
inline constexpr double kCallbookRetrySeconds = 5.0;
inline constexpr double kCallbookRetryEvery = 0.25;
bool callbookLookup(Platform& pf, std::string& callsign, std::string& name, std::string& zip,
                    std::string& location);

}  // namespace wp
