#pragma once
// The callbook protocol the editor and the callbook service share, carried
// by the multiplex call (platform/multiplex/multiplex.h). The service answers on one
// identifier (AH); the editor asks on the identifier SAMAPI names.
//
//  - Installation check: AX = AH:00h. The service answers AL = 01h.
//  - Lookup: AX = AH:01h with a request block and the reply area. The block
//    is 04h, four 00h, "?", the callsign, 500 blanks, 00h. A service that
//    knows the callsign writes it at offset 1 of the reply area and the four
//    texts into their fields below, each closed by a zero byte inside its
//    field; an unknown callsign leaves the area as it came.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace wp {

// The identifier for a SAMAPI value (nothing when SAMAPI is unset): the
// leading decimal number (leading blanks skipped), rounded to the nearest
// whole number with a half going to the even neighbour; 1 to 255 is the
// identifier, anything else (no number, zero, negative, or above 255, which
// does not fit AH) gives 99h. The editor and the service both read SAMAPI
// so, and started with the same SAMAPI they meet on one identifier.
inline constexpr std::uint8_t kDefaultCallbookId = 0x99;
std::uint8_t callbookIdFromSamapi(const std::optional<std::string>& samapi);

// The functions (AL) and the installed answer.
inline constexpr std::uint8_t kCallbookInstallationCheck = 0x00;
inline constexpr std::uint8_t kCallbookLookup = 0x01;
inline constexpr std::uint8_t kCallbookInstalled = 0x01;

// The request block of a lookup (507 + n bytes).
std::string callbookRequest(std::string_view callsign);
// The callsign a request block asks for: from offset 6 up to the first
// blank or zero byte (or the block's end). Nothing when the block is too
// short to hold a callsign.
std::optional<std::string_view> requestedCallsign(std::string_view block);

// A text field of the reply area: where it starts and how many bytes it
// spans, its closing zero byte included.
struct ReplyField {
  std::size_t offset;
  std::size_t length;
  // The longest text the field holds with its zero byte.
  constexpr std::size_t room() const { return length - 1; }
};
inline constexpr std::size_t kReplyCallsignAt = 1;
inline constexpr ReplyField kReplyName{70, 12};
inline constexpr ReplyField kReplyCity{120, 21};
inline constexpr ReplyField kReplyState{141, 3};
inline constexpr ReplyField kReplyZip{144, 7};

// The service's side: `text` and its zero byte written at `at`. The area
// must hold them.
void putReplyText(std::string& area, std::size_t at, std::string_view text);
// The editor's side: the field's text up to its zero byte; empty when the
// field holds no zero byte (or the area is too short to hold the field).
std::string replyFieldText(std::string_view area, ReplyField field);

}  // namespace wp
