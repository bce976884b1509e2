#pragma once
// How the sorter writes its counters and error numbers.

#include <string>

namespace wp {

// A number turned into text for a message: a leading blank (or "-") and the
// digits: " 12".
inline std::string numberAsText(long long n) {
  const unsigned long long magnitude =
      n < 0 ? 0ULL - static_cast<unsigned long long>(n) : static_cast<unsigned long long>(n);
  return (n < 0 ? "-" : " ") + std::to_string(magnitude);
}

// A number shown as a number: the place of the sign (a blank, or "-"), the
// digits, and a trailing blank: " 12 ".
inline std::string numberShown(long long n) {
  return numberAsText(n) + " ";
}

}  // namespace wp
