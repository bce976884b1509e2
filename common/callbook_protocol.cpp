/*
 * Builds and reads the two blocks of a callbook lookup and picks the identifier it runs on. The
 * asking side makes a request with callbookRequest and reads the answer with replyFieldText; the
 * answering side uses requestedCallsign and putReplyText.
 */
#include "common/callbook_protocol.h"

#include <cstring>

#include "common/byte_text.h"

namespace wp {

namespace {
// 04h, four 00h and "?" come before the callsign.
constexpr std::string_view kRequestHead("\x04\0\0\0\0?", 6);
constexpr std::size_t kRequestBlanks = 500;
}  // namespace

std::uint8_t callbookIdFromSamapi(const std::optional<std::string>& samapi) {
  // An unset value is read as empty text and gives 0, which falls to the default. "9.5" rounds to
  // 10 and is accepted.
  const long long n = roundHalfEven(leadingNumber(samapi ? std::string_view(*samapi) : std::string_view{}));
  if (n >= 1 && n <= 255) return static_cast<std::uint8_t>(n);
  return kDefaultCallbookId;
}

std::string callbookRequest(std::string_view callsign) {
  std::string block;
  block.reserve(kRequestHead.size() + callsign.size() + kRequestBlanks + 1);
  block.append(kRequestHead);
  block.append(callsign);
  block.append(kRequestBlanks, ' ');
  block.push_back('\0');
  return block;
}

std::optional<std::string_view> requestedCallsign(std::string_view block) {
  if (block.size() <= kRequestHead.size()) return std::nullopt;
  std::string_view call = block.substr(kRequestHead.size());
  // The length 2 keeps the zero byte in the search set. With no match, npos makes substr take the
  // whole rest.
  return call.substr(0, call.find_first_of(std::string_view(" \0", 2)));
}

void putReplyText(std::string& area, std::size_t at, std::string_view text) {
  // Overwrites bytes in place and never grows the area, so a text may be at most the field's
  // room() long.
  std::memcpy(area.data() + at, text.data(), text.size());
  area[at + text.size()] = '\0';
}

std::string replyFieldText(std::string_view area, ReplyField field) {
  if (area.size() < field.offset + field.length) return {};
  const std::string_view bytes = area.substr(field.offset, field.length);
  const std::size_t zero = bytes.find('\0');
  if (zero == std::string_view::npos) return {};
  return std::string(bytes.substr(0, zero));
}

}  // namespace wp
