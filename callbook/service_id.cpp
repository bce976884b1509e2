/*
 * Reads an identifier by stripping a hexadecimal mark, if there is one, then parsing what is left
 * and checking its range.
 */
#include "callbook/service_id.h"

#include "platform/text/unsigned_number.h"

namespace wp {

std::optional<std::uint8_t> parseCallbookIdOption(std::string_view text) {
  unsigned base = 10;
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    text.remove_prefix(2);
  } else if (text.size() > 1 && (text.back() == 'h' || text.back() == 'H')) {
    base = 16;
    text.remove_suffix(1);
  }
  // Counted once the mark is gone: 0x0FF passes, decimal 0255 does not.
  if (text.size() > 3) return std::nullopt;
  const std::optional<std::uint64_t> value = parseUnsigned(text, base);
  if (!value || *value < 1 || *value > 255) return std::nullopt;
  return static_cast<std::uint8_t>(*value);
}

}  // namespace wp
