/*
 * Implements the text and number rules declared in the header. Reading goes from text to a double
 * with leadingNumber, which a caller can pass to roundHalfEven for a whole number; numberAsText
 * and numberShown go the other way. Unusable input gives 0 and oversized values are clamped, so
 * none of these functions reports an error.
 */
#include "common/byte_text.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

namespace wp {

std::string upperCaseAscii(std::string_view text) {
  std::string out(text);
  upperCaseAsciiInPlace(out);
  return out;
}

void upperCaseAsciiInPlace(std::string& text) {
  for (char& c : text) c = upperAscii(c);
}

std::string normaliseCallsign(std::string_view typed) { return upperCaseAscii(trimBlanks(typed)); }

double leadingNumber(std::string_view text) {
  text = trimLeadingBlanks(text);
  std::size_t i = 0;
  std::string number;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    if (text[i] == '-') number += '-';
    ++i;
  }
  bool digits = false;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
    number += text[i++];
    digits = true;
  }
  if (i < text.size() && text[i] == '.') {
    std::string fraction;
    ++i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') fraction += text[i++];
    // A point counts only with digits after it: "5." reads as 5 and "." as no number, while ".5"
    // is rebuilt as "0.5" before the conversion.
    if (!fraction.empty()) {
      if (!digits) number += '0';
      number += '.';
      number += fraction;
      digits = true;
    }
  }
  if (!digits) return 0.0;
  double value = 0.0;
  const char* first = number.data();
  const char* last = number.data() + number.size();
  auto [ptr, ec] = std::from_chars(first, last, value, std::chars_format::fixed);
  (void)ptr;
  if (ec == std::errc::result_out_of_range) {
    // Only an overlong run of digits gets here: far beyond any range used.
    const bool negative = number.front() == '-';
    return negative ? -std::numeric_limits<double>::max() : std::numeric_limits<double>::max();
  }
  if (ec != std::errc()) return 0.0;
  return value;
}

long long roundHalfEven(double value) {
  // NaN fails every comparison below and would reach the cast, which is undefined for it.
  if (std::isnan(value)) return 0;
  // Halves go to the even neighbour: 0.5 -> 0, 1.5 -> 2, 2.5 -> 2.
  double whole = std::floor(value);
  // floor goes downward for negatives too, so rest is never below 0: -2.5 gives whole -3 and rest
  // 0.5, and as -3 is odd the result is -2.
  const double rest = value - whole;
  if (rest > 0.5 || (rest == 0.5 && std::fmod(whole, 2.0) != 0.0)) whole += 1.0;
  constexpr double kMax = 9223372036854775807.0;  // rounds up to 2^63
  // Equality is clamped as well, because 2^63 is already one more than long long holds.
  if (whole >= kMax) return std::numeric_limits<long long>::max();
  if (whole <= -kMax) return std::numeric_limits<long long>::min();
  return static_cast<long long>(whole);
}

std::string numberAsText(long long n) {
  // The magnitude in unsigned arithmetic, so the most negative value has one.
  const unsigned long long magnitude =
      n < 0 ? 0ULL - static_cast<unsigned long long>(n) : static_cast<unsigned long long>(n);
  return (n < 0 ? "-" : " ") + std::to_string(magnitude);
}

std::string numberShown(long long n) { return numberAsText(n) + " "; }

}  // namespace wp
