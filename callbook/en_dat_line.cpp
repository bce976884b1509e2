#include "callbook/en_dat_line.h"

#include "common/byte_text.h"
#include "platform/text/text_lines.h"
#include "platform/text/unsigned_number.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace wp {

namespace {

std::string_view cut(std::string_view field, std::size_t room) {
  field = trimBlanks(field);
  return field.size() > room ? trimBlanks(field.substr(0, room)) : field;
}

}  // namespace

std::uint32_t licenceIdentifier(std::string_view field) {
  field = trimBlanks(field);
  if (field.size() > 10) return 0;
  const std::optional<std::uint64_t> n = parseUnsigned(field);
  return !n || *n > 0xFFFFFFFFull ? 0 : static_cast<std::uint32_t>(*n);
}

bool readEnDatLine(std::string_view line, EnDatEntry& entry) {
  line = withoutTrailingCr(line);

  // Fields 1 to 19 are all the callbook reads; the rest of the line is left
  // unsplit. This runs once per line of a file of a million and a half
  // lines, so the separators are found sixteen bytes at a time where the
  // processor allows.
  const char* const p = line.data();
  const std::size_t len = line.size();
  std::size_t bars[19];
  int found = 0;
  std::size_t i = 0;
#if defined(__SSE2__)
  const __m128i bar = _mm_set1_epi8('|');
  while (found < 19 && i + 16 <= len) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    auto mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, bar)));
    while (mask != 0 && found < 19) {
      bars[found++] = i + static_cast<std::size_t>(__builtin_ctz(mask));
      mask &= mask - 1;
    }
    i += 16;
  }
#endif
  for (; found < 19 && i < len; ++i)
    if (p[i] == '|') bars[found++] = i;
  // Field k (from 1) runs from after the (k-1)-th separator to the k-th one
  // or the end of the line; past the last separator there is none.
  auto field = [&](int k) -> std::string_view {
    if (k - 2 >= found) return {};
    const std::size_t from = k == 1 ? 0 : bars[k - 2] + 1;
    const std::size_t to = k - 1 < found ? bars[k - 1] : len;
    return {p + from, to - from};
  };

  const std::string_view call = trimBlanks(field(5));
  if (call.empty() || call.size() > kMaxCallsignLength) return false;

  entry.callsign = call;
  entry.name = cut(field(9), kMaxNameLength);
  entry.city = cut(field(17), kMaxCityLength);
  entry.state = cut(field(18), kMaxStateLength);
  const std::string_view zip = trimBlanks(field(19));
  std::size_t digits = 0;
  while (digits < zip.size() && digits < kMaxZipLength && zip[digits] >= '0' && zip[digits] <= '9')
    ++digits;
  entry.zip = zip.substr(0, digits);
  const std::string_view type = trimBlanks(field(6));
  entry.licensee = type.empty() || type == "L" || type == "l";
  entry.id = licenceIdentifier(field(2));
  return true;
}

}  // namespace wp
