#include "callbook/hd_dat_line.h"

#include "callbook/en_dat_line.h"
#include "common/byte_text.h"
#include "platform/text/text_lines.h"
#include "platform/text/unsigned_number.h"

namespace wp {

namespace {

// Days from 1 January 1970 to the date (proleptic Gregorian), after
// H. Hinnant's days_from_civil.
long daysFromCivil(long y, unsigned m, unsigned d) {
  y -= m <= 2;
  const long era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<long>(doe) - 719468;
}

// The digits of a date's part (two or four of them).
bool digits(std::string_view s, unsigned& out) {
  const std::optional<std::uint64_t> n = parseUnsigned(s);
  if (n) out = static_cast<unsigned>(*n);
  return n.has_value();
}

}  // namespace

std::uint16_t licenceDay(std::string_view text) {
  text = trimBlanks(text);
  unsigned m = 0, d = 0, y = 0;
  if (text.size() != 10 || text[2] != '/' || text[5] != '/' || !digits(text.substr(0, 2), m) ||
      !digits(text.substr(3, 2), d) || !digits(text.substr(6, 4), y))
    return 0;
  if (m < 1 || m > 12 || d < 1 || d > 31) return 0;
  const long day = daysFromCivil(static_cast<long>(y), m, d) + 1;
  if (day < 1) return 1;
  if (day > 65535) return 65535;
  return static_cast<std::uint16_t>(day);
}

bool readHdDatLine(std::string_view line, HdDatHeader& header) {
  line = withoutTrailingCr(line);
  // Fields 2, 6 and 44; a short line of an older layout has what it has.
  std::string_view fields[45];
  std::size_t k = 1, from = 0;
  for (std::size_t i = 0; i <= line.size() && k <= 44; ++i) {
    if (i == line.size() || line[i] == '|') {
      fields[k++] = line.substr(from, i - from);
      from = i + 1;
    }
  }
  header.id = licenceIdentifier(fields[2]);
  if (header.id == 0) return false;
  const std::string_view status = trimBlanks(fields[6]);
  header.active = status == "A" || status == "a";
  header.lastAction = licenceDay(fields[44]);
  return true;
}

}  // namespace wp
